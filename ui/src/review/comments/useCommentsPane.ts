// The comments pane's part in the review screen: closed when a composer
// opens, and the jump from one of its entries to a hunk.
import { useCallback, useEffect, useState } from "react";
import type { ViewRow } from "../../nav/rows";

const NO_HUNKS: ReadonlySet<number> = new Set();

export interface CommentsPaneInput {
  setOpen(open: boolean): void;
  composerOpen: boolean;
  selectedPath: string | null;
  /** The path of the file the diff view draws, which may trail the selection by a render. */
  drawnPath: string | null;
  selectPath(path: string): void;
  moveCursorTo(row: number, closed: ReadonlySet<number>, rows: ViewRow[]): void;
  onRowsChange(rows: ViewRow[]): void;
}

export function useCommentsPane({ setOpen, composerOpen, selectedPath, drawnPath, selectPath, moveCursorTo, onRowsChange }: CommentsPaneInput) {
  // A hunk to put the cursor on once its file's rows are drawn.
  const [jump, setJump] = useState<{ file: string; hunk: string } | null>(null);
  const [drawn, setDrawn] = useState<{ path: string; rows: ViewRow[] } | null>(null);

  // Opening a composer closes the pane, so cancelling it does not bring the pane back.
  const [wasComposing, setWasComposing] = useState(composerOpen);
  if (wasComposing !== composerOpen) {
    setWasComposing(composerOpen);
    if (composerOpen) setOpen(false);
  }

  useEffect(() => {
    if (!jump) return;
    // The reader went elsewhere before the rows arrived.
    if (selectedPath !== jump.file) return setJump(null);
    if (drawn?.path !== jump.file) return;
    const at = drawn.rows.findIndex((r) => r.kind === "header" && r.header === jump.hunk);
    if (at < 0) return;
    setJump(null);
    // The rows just drawn, not whatever the navigation last stored: the two may trail each other by a render.
    moveCursorTo(at, NO_HUNKS, drawn.rows);
  }, [jump, drawn, selectedPath, moveCursorTo]);

  return {
    /** Selects an entry's file and, when it has one, its hunk. */
    select(file: string, hunk: string | null) {
      selectPath(file);
      setJump(hunk === null ? null : { file, hunk });
    },
    onRowsChange: useCallback(
      (rows: ViewRow[]) => {
        onRowsChange(rows);
        if (drawnPath !== null) setDrawn({ path: drawnPath, rows });
      },
      [onRowsChange, drawnPath],
    ),
  };
}
