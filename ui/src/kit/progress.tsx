import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export interface ProgressProps extends ComponentProps<"div"> {
  /** From 0 to 1. */
  value: number;
  tone?: "ok" | "accent";
}

export function Progress({ value, tone, className, ...props }: ProgressProps) {
  const percent = Math.min(1, Math.max(0, value)) * 100;
  const shownTone = tone ?? (value >= 1 ? "ok" : "accent");
  return (
    <div
      role="progressbar"
      aria-valuenow={Math.round(percent)}
      aria-valuemin={0}
      aria-valuemax={100}
      className={cn("h-1 w-full overflow-hidden rounded-full bg-border", className)}
      {...props}
    >
      <div
        className={cn("h-full rounded-full transition-[width] duration-300 ease-out", shownTone === "ok" ? "bg-ok" : "bg-accent")}
        style={{ width: `${percent}%` }}
      />
    </div>
  );
}
