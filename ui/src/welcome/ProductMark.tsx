import { cn } from "../lib/cn";

/** Tavro's mark: a rounded tile with a green bar above a shorter red bar. */
export function ProductMark({ className }: { className?: string }) {
  return (
    <div className={cn("flex size-10 flex-col items-start justify-center gap-[14%] rounded-[24%] border border-border bg-panel-raised px-[22%]", className)} aria-hidden>
      <span className="h-[12%] w-full rounded-full bg-ok" />
      <span className="h-[12%] w-[62%] rounded-full bg-danger" />
    </div>
  );
}
