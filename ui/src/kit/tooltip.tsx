import * as Tooltip from "@radix-ui/react-tooltip";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function TooltipContent({ className, sideOffset = 6, children, ...props }: ComponentProps<typeof Tooltip.Content>) {
  return (
    <Tooltip.Portal>
      <Tooltip.Content
        sideOffset={sideOffset}
        className={cn("tavro-pop z-50 overflow-hidden rounded-md border border-border bg-panel-raised px-2 py-1 text-xs text-fg shadow-lg", className)}
        {...props}
      >
        {children}
        <Tooltip.Arrow className="fill-panel-raised" />
      </Tooltip.Content>
    </Tooltip.Portal>
  );
}
