import { useVirtualizer } from "@tanstack/react-virtual";
import { GitCommitHorizontal } from "lucide-react";
import { useEffect, useRef } from "react";
import type { CommitInfo } from "../../backend/types";
import { cn } from "../../lib/cn";
import { relativeTime } from "../fileStatus";
import { wantsNextPage } from "./commitPaging";
import { ListFailure } from "./ListFailure";

export const COMMIT_ROW_HEIGHT = 58;
const OVERSCAN = 12;

export interface CommitListProps {
  commits: readonly CommitInfo[];
  selectedRev: string | null;
  onSelect: (id: string) => void;
  /** The whole history is loaded. */
  complete: boolean;
  /** Asks for the next page; the store keeps one in flight and drops it when the repository changes. */
  onLoadMore: () => void;
  /** Why the last page failed; the reader can ask for it again. */
  error?: string | null;
  onRetry?: () => void;
  className?: string;
}

/** The loaded commits, newest first, drawn only where they are seen; the next page loads as the end comes near. */
export function CommitList({ commits, selectedRev, onSelect, complete, onLoadMore, error = null, onRetry, className }: CommitListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({
    count: commits.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => COMMIT_ROW_HEIGHT,
    overscan: OVERSCAN,
  });
  const items = virtual.getVirtualItems();
  const lastDrawn = items.at(-1)?.index;
  useEffect(() => {
    if (wantsNextPage(lastDrawn, commits.length, complete)) onLoadMore();
  }, [lastDrawn, commits.length, complete]);
  const now = Date.now() / 1000;
  return (
    <div className={cn("flex min-h-0 flex-col border-b border-border", className)} data-testid="commit-list">
      <h2 className="flex items-center gap-1.5 px-3 pt-2.5 pb-1.5 text-[11px] font-semibold tracking-wide text-fg-muted uppercase">
        Commits <span className="font-mono text-fg-faint tabular-nums">{commits.length}</span>
      </h2>
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto">
        <div className="relative w-full" style={{ height: virtual.getTotalSize() }}>
          {items.map((item) => {
            const c = commits[item.index];
            const on = c.id === selectedRev;
            return (
              <button
                key={c.id}
                type="button"
                data-commit-id={c.id}
                aria-current={on || undefined}
                onClick={() => onSelect(c.id)}
                className={cn(
                  "absolute top-0 left-0 flex w-full flex-col justify-center gap-1 px-3 text-left outline-none hover:bg-panel-raised focus-visible:ring-2 focus-visible:ring-focus-ring focus-visible:ring-inset",
                  on && "bg-accent-muted hover:bg-accent-muted",
                )}
                style={{ height: COMMIT_ROW_HEIGHT, transform: `translateY(${item.start}px)` }}
              >
                <span className={cn("truncate text-[13px]", on ? "text-fg" : "text-fg-muted")}>{c.summary}</span>
                <span className="flex min-w-0 items-center gap-1.5 text-[11px] text-fg-faint">
                  <GitCommitHorizontal className="size-3 shrink-0" aria-hidden />
                  <span className="font-mono text-accent">{c.shortId}</span>
                  <span className="truncate">{c.authorName}</span>
                  <span className="ml-auto shrink-0 tabular-nums">{relativeTime(c.timestamp, now)}</span>
                </span>
              </button>
            );
          })}
        </div>
        {error !== null && onRetry && <ListFailure what="commits" error={error} onRetry={onRetry} />}
      </div>
    </div>
  );
}
