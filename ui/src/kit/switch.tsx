import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export interface SwitchProps extends Omit<ComponentProps<"button">, "onClick" | "role"> {
  checked: boolean;
  onCheckedChange(checked: boolean): void;
}

/** An on/off switch: a button with the switch role that reports its state in `aria-checked`. */
export function Switch({ checked, onCheckedChange, className, ...props }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      onClick={() => onCheckedChange(!checked)}
      className={cn(
        "relative h-5 w-9 shrink-0 rounded-full border outline-none transition-colors focus-visible:ring-2 focus-visible:ring-focus-ring",
        checked ? "border-accent bg-accent" : "border-border-strong bg-panel-raised",
        className,
      )}
      {...props}
    >
      <span className={cn("absolute top-0.5 left-0.5 size-3.5 rounded-full transition-transform", checked ? "translate-x-4 bg-accent-fg" : "bg-fg-muted")} />
    </button>
  );
}
