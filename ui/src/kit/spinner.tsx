import { Loader2 } from "lucide-react";
import { cn } from "../lib/cn";

/** A small turning circle for work under way. */
export function Spinner({ className }: { className?: string }) {
  return <Loader2 className={cn("size-3.5 shrink-0 animate-spin", className)} aria-hidden />;
}
