import { cn } from "../lib/cn";

/** Tavro's mark: a rounded tile with a green bar above a shorter red bar. */
export function ProductMark({ className }: { className?: string }) {
  return (
    <div className={cn("flex size-10 shrink-0 items-center justify-center rounded-[24%] border border-border bg-panel-raised", className)} aria-hidden>
      {/* Sized against the tile, so the mark scales with it. */}
      <div className="flex h-full w-[56%] flex-col justify-center gap-[14%]">
        <span className="h-[12%] w-full rounded-full bg-ok" />
        <span className="h-[12%] w-[62%] rounded-full bg-danger" />
      </div>
    </div>
  );
}
