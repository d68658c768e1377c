import type { ComponentProps } from "react";
import { cn } from "../lib/cn";
import { KbdKey } from "./KbdKey";

export interface KbdProps extends ComponentProps<"span"> {
  keys?: string[];
}

export function Kbd({ keys, className, children, ...props }: KbdProps) {
  if (!keys) {
    return <KbdKey className={className}>{children}</KbdKey>;
  }
  return (
    <span className={cn("inline-flex items-center gap-1", className)} {...props}>
      {keys.map((key, i) => (
        <KbdKey key={i}>{key}</KbdKey>
      ))}
    </span>
  );
}
