import { Loader2 } from "lucide-react";
import { cn } from "../lib/cn";

/** A small turning circle for work under way; `label` names it for assistive technology, else it is hidden. */
export function Spinner({ className, label }: { className?: string; label?: string }) {
  return <Loader2 className={cn("tavro-spin size-3.5 shrink-0", className)} {...(label ? { "aria-label": label } : { "aria-hidden": true })} />;
}
