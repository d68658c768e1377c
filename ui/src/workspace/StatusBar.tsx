import { memo, useState, useSyncExternalStore } from "react";
import type { KeyMode } from "../nav/vimKeys";
import { Measured } from "../app/benchProbe";
import { cn } from "../lib/cn";
import { usePositionStore } from "./positionStore";
import { statusPosition } from "./workspaceModel";

/**
 * The diff's scroll fraction and the file it belongs to, kept outside the
 * workspace's state: it changes while scrolling, and only the status bar redraws.
 * Another file's fraction is never shown, so a new file starts without one.
 */
export function useScrollPosition() {
  const [store] = useState(() => {
    let at: { path: string | null; fraction: number | null } = { path: null, fraction: null };
    const listeners = new Set<() => void>();
    return {
      report(path: string, fraction: number | null) {
        if (path === at.path && fraction === at.fraction) return;
        at = { path, fraction };
        listeners.forEach((fn) => fn());
      },
      subscribe(fn: () => void) {
        listeners.add(fn);
        return () => listeners.delete(fn);
      },
      get: () => at,
    };
  });
  return store;
}

export type ScrollPosition = ReturnType<typeof useScrollPosition>;

const modeChip: Record<KeyMode, { text: string; className: string }> = {
  normal: { text: "NORMAL", className: "bg-panel-raised text-fg-muted" },
  insert: { text: "INSERT", className: "bg-add-bg text-add-fg" },
  search: { text: "SEARCH", className: "bg-accent-muted text-accent" },
};

export interface StatusBarProps {
  mode: KeyMode;
  path: string | null;
  position: ScrollPosition;
  pendingText: string;
  undeliveredCount: number;
  vim: boolean;
}

/** The status line's size and frame, which its placeholder shares while the screen mounts. */
export const STATUS_FRAME = "h-6 shrink-0 border-t border-border bg-panel";

/** The line under the review: key mode, file, queued comments, pending keys and position. */
export const StatusBar = memo(function StatusBar({ mode, path, position, pendingText, undeliveredCount, vim }: StatusBarProps) {
  // Only this and the diff view follow the cursor.
  const cursor = usePositionStore((s) => s.cursor.index);
  const rowCount = usePositionStore((s) => (path !== null && s.rowsPath === path ? s.rows.length : 0));
  const scrolled = useSyncExternalStore(position.subscribe, position.get);
  const at = statusPosition(vim, cursor, rowCount, scrolled.path === path ? scrolled.fraction : null);
  const chip = modeChip[mode];
  return (
    <Measured id="status">
      <div role="status" aria-label="Editor status" className={`flex items-center gap-3 px-2 font-mono text-[11px] text-fg-faint ${STATUS_FRAME}`}>
        {vim && <span className={cn("rounded-sm px-1.5 font-semibold", chip.className)}>{chip.text}</span>}
        {path !== null && (
          <span className="min-w-0 truncate text-fg-muted" title={path}>
            {path}
          </span>
        )}
        <span className="ml-auto flex shrink-0 items-center gap-3 tabular-nums">
          {undeliveredCount > 0 && <span className="text-accent">{undeliveredCount} queued</span>}
          {pendingText !== "" && <span data-testid="pending-keys">{pendingText}</span>}
          <span data-testid="position">{at === null ? "" : `${Math.round(at * 100)}%`}</span>
        </span>
      </div>
    </Measured>
  );
});
