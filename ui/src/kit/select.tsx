import * as Select from "@radix-ui/react-select";
import { ChevronDown } from "lucide-react";
import { Check } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function SelectTrigger({ className, children, ...props }: ComponentProps<typeof Select.Trigger>) {
  return (
    <Select.Trigger
      className={cn(
        "flex h-8 items-center justify-between gap-2 rounded-md border border-border bg-panel-raised px-2.5 text-sm text-fg outline-none hover:border-border-strong focus-visible:ring-2 focus-visible:ring-focus-ring data-[placeholder]:text-fg-faint",
        className,
      )}
      {...props}
    >
      {children}
      <Select.Icon asChild>
        <ChevronDown className="size-3.5 text-fg-faint" />
      </Select.Icon>
    </Select.Trigger>
  );
}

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
        <Select.Viewport className={cn(position === "popper" && "w-full min-w-[var(--radix-select-trigger-width)]")}>{children}</Select.Viewport>
      </Select.Content>
    </Select.Portal>
  );
}

export function SelectItem({ className, children, ...props }: ComponentProps<typeof Select.Item>) {
  return (
    <Select.Item
      className={cn(
        "relative flex w-full cursor-default items-center rounded-md py-1.5 pr-2 pl-8 text-sm outline-none select-none data-[disabled]:pointer-events-none data-[disabled]:opacity-45 data-[highlighted]:bg-accent-muted data-[highlighted]:text-fg",
        className,
      )}
      {...props}
    >
      <span className="absolute left-2 flex size-3.5 items-center justify-center">
        <Select.ItemIndicator>
          <Check className="size-3.5 text-accent" />
        </Select.ItemIndicator>
      </span>
      <Select.ItemText>{children}</Select.ItemText>
    </Select.Item>
  );
}
