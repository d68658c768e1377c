import * as Select from "@radix-ui/react-select";
import { ChevronDown } from "lucide-react";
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
