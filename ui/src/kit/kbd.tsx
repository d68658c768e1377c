import type { ComponentProps, Ref } from "react";
import { cn } from "../lib/cn";

const keyClass =
  "inline-flex h-5 min-w-5 items-center justify-center rounded-sm border border-border bg-panel-raised px-1.5 font-mono text-[11px] font-medium leading-none text-fg-muted";

export function KbdKey({ className, ...props }: ComponentProps<"kbd">) {
  return <kbd className={cn(keyClass, className)} {...props} />;
}

export interface KbdProps extends Omit<ComponentProps<"kbd">, "ref"> {
  /** One chip per key; without it the children make one chip. */
  keys?: string[];
  ref?: Ref<HTMLElement>;
}

export function Kbd({ keys, className, children, ref, ...props }: KbdProps) {
  if (!keys) {
    return (
      <KbdKey ref={ref} className={className} {...props}>
        {children}
      </KbdKey>
    );
  }
  return (
    <span ref={ref as Ref<HTMLSpanElement>} className={cn("inline-flex items-center gap-1", className)} {...props}>
      {keys.map((key, i) => (
        <KbdKey key={i}>{key}</KbdKey>
      ))}
    </span>
  );
}
