import * as Tooltip from "@radix-ui/react-tooltip";
import type { LucideIcon } from "lucide-react";
import { TooltipContent } from "../../kit/tooltip";
import { cn } from "../../lib/cn";

export interface Segment<T extends string> {
  value: T;
  label: string;
  icon: LucideIcon;
  hideLabelOnMobile?: boolean;
}

export interface SegmentedControlProps<T extends string> {
  segments: readonly Segment<T>[];
  value: T;
  onChange: (value: T) => void;
  label: string;
  className?: string;
}

/** A radio group drawn as joined buttons; the chosen one stands raised. */
export function SegmentedControl<T extends string>({ segments, value, onChange, label, className }: SegmentedControlProps<T>) {
  return (
    <div role="radiogroup" aria-label={label} className={cn("flex items-center rounded-md border border-border bg-bg p-0.5", className)}>
      {segments.map((s) => {
        const on = s.value === value;
        const Icon = s.icon;
        return (
          <Tooltip.Root key={s.value}>
            <Tooltip.Trigger asChild>
              <button
                type="button"
                role="radio"
                aria-checked={on}
                aria-label={s.label}
                data-value={s.value}
                // The chosen segment is already what it names: pressing it again changes nothing.
                onClick={() => !on && onChange(s.value)}
                className={cn(
                  "flex h-6 items-center gap-1.5 rounded-sm px-2 text-xs font-medium outline-none transition-colors focus-visible:ring-2 focus-visible:ring-focus-ring",
                  on ? "bg-panel-raised text-fg shadow-sm" : "text-fg-faint hover:text-fg-muted",
                )}
              >
                <Icon className="size-3.5 shrink-0" aria-hidden />
                <span className={cn(s.hideLabelOnMobile && "hidden sm:inline")}>{s.label}</span>
              </button>
            </Tooltip.Trigger>
            <TooltipContent>{s.label}</TooltipContent>
          </Tooltip.Root>
        );
      })}
    </div>
  );
}
