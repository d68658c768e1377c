import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

export function CommandMenuShortcut({ className, ...props }: Omit<ComponentProps<"span">, "ref">) {
  return <span className={cn("ml-auto flex items-center gap-1 font-mono text-[11px] text-fg-faint", className)} {...props} />;
}
