import * as Select from "@radix-ui/react-select";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function SelectContent({ className, children, position = "popper", ...props }: ComponentProps<typeof Select.Content>) {
  return (
    <Select.Portal>
      <Select.Content
        position={position}
        className={cn(
          "tavro-pop relative z-50 max-h-72 min-w-32 overflow-hidden rounded-lg border border-border bg-panel-raised p-1 text-sm text-fg shadow-xl",
          position === "popper" && "data-[side=bottom]:translate-y-1 data-[side=top]:-translate-y-1",
          className,
        )}
        {...props}
      >
        <Select.Viewport className={cn(position === "popper" && "w-full min-w-[var(--radix-select-trigger-width)]")}>
          {children}
        </Select.Viewport>
      </Select.Content>
    </Select.Portal>
  );
}
