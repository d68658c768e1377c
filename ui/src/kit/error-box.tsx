import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

/** A failure shown as the back end wrote it: monospace, in the danger colour, announced to screen readers. */
export function ErrorBox({ className, ...props }: ComponentProps<"p">) {
  return (
    <p
      role="alert"
      className={cn("rounded-md border border-danger/25 bg-danger/10 px-3 py-2 font-mono text-xs break-words whitespace-pre-wrap text-danger", className)}
      {...props}
    />
  );
}
