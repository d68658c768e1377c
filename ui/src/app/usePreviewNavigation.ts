// The reader's position in today's review preview: cursor, folds, composer
// anchor and pane focus, moved by the nav key machine. The review workspace
// will own this state; until then the preview keeps the little it needs.
import { useMemo, useRef, useState } from "react";
import {
  changeBlockStarts,
  clampIndex,
  moveOverVisibleRows,
  nextChangeStart,
  paragraphTarget,
  prevChangeStart,
  stepFile,
  visibleRowIndexes,
} from "../nav/cursor";
import type { ViewRow } from "../nav/rows";
import type { FoldOp, VimActions } from "../nav/vimKeys";
import type { DiffCursor, RowRange } from "../review/DiffView";
import { selectedRowRange, selectionText } from "../review/selection";

const HALF_PAGE = 18;
const NO_HUNKS: ReadonlySet<number> = new Set();

export interface PreviewAnchor {
  file: string;
  hunk: string;
  selection: string | null;
  afterRow: number | null;
  selectionRows: RowRange | null;
}

export interface PreviewNavigationInput {
  selectedPath: string | null;
  /** File paths in tree order, and those not hidden in collapsed directories. */
  allFilePaths: string[];
  visibleFilePaths: string[];
  selectPath(path: string): void;
  toggleViewed(path: string): boolean;
  toggleDirOf(path: string, open: boolean): void;
}

function headerAtOrBefore(rows: ViewRow[], index: number): Extract<ViewRow, { kind: "header" }> | null {
  for (let i = Math.min(index, rows.length - 1); i >= 0; i--) {
    const row = rows[i];
    if (row.kind === "header") return row;
  }
  return null;
}

export function usePreviewNavigation(input: PreviewNavigationInput) {
  const [cursor, setCursor] = useState<DiffCursor>({ index: 0, nonce: 0 });
  const [closedHunks, setClosed] = useState<ReadonlySet<number>>(NO_HUNKS);
  const [composer, setComposer] = useState<PreviewAnchor | null>(null);
  const [pane, setPane] = useState<"tree" | "diff">("diff");
  const [rows, setRows] = useState<ViewRow[]>([]);

  // Key actions read the newest state, so the key hooks are installed once.
  const live = useRef({ cursor, closedHunks, rows, pane, composer, input });
  live.current = { cursor, closedHunks, rows, pane, composer, input };

  // A new file starts at its top, unfolded.
  const [shownPath, setShownPath] = useState(input.selectedPath);
  if (shownPath !== input.selectedPath) {
    setShownPath(input.selectedPath);
    setCursor((c) => ({ index: 0, nonce: c.nonce + 1 }));
    setClosed(NO_HUNKS);
  }

  const api = useMemo(() => {
    const moveCursorTo = (index: number, closed = live.current.closedHunks, all = live.current.rows) => {
      let at = clampIndex(index, all.length);
      if (closed.size > 0) {
        const visible = visibleRowIndexes(all, closed);
        if (!visible.includes(at)) at = visible.find((i) => i > at) ?? visible[visible.length - 1] ?? 0;
      }
      // Keys can arrive faster than renders: the next one must start from here, not from the last render.
      const next = { index: at, nonce: live.current.cursor.nonce + 1 };
      live.current.cursor = next;
      setCursor(next);
    };

    const setClosedHunks = (closed: ReadonlySet<number>) => {
      setClosed(closed);
      const { cursor: c, rows: all } = live.current;
      const visible = visibleRowIndexes(all, closed);
      if (visible.length > 0 && !visible.includes(c.index)) {
        const before = visible.filter((i) => i < c.index);
        moveCursorTo(before.length > 0 ? before[before.length - 1] : visible[0], closed);
      }
    };

    const currentHunk = () => headerAtOrBefore(live.current.rows, live.current.cursor.index);

    const fold = (op: FoldOp) => {
      const { closedHunks: closed, rows: all } = live.current;
      if (op === "openAll") return setClosedHunks(NO_HUNKS);
      if (op === "closeAll") return setClosedHunks(new Set(all.flatMap((r) => (r.kind === "header" ? [r.hunkIndex] : []))));
      const hunk = currentHunk();
      if (!hunk) return;
      const next = new Set(closed);
      const close = op === "close" || (op === "toggle" && !closed.has(hunk.hunkIndex));
      if (close) next.add(hunk.hunkIndex);
      else next.delete(hunk.hunkIndex);
      setClosedHunks(next);
    };

    const moveInDiff = (delta: number) => {
      const { cursor: c, rows: all, closedHunks: closed } = live.current;
      moveCursorTo(moveOverVisibleRows(c.index, delta, visibleRowIndexes(all, closed)));
    };

    const selectFileAt = (index: number) => {
      const paths = live.current.input.visibleFilePaths;
      if (paths.length > 0) live.current.input.selectPath(paths[clampIndex(index, paths.length)]);
    };
    const moveInTree = (delta: number) => {
      const { selectedPath, visibleFilePaths: paths } = live.current.input;
      const at = selectedPath === null ? -1 : paths.indexOf(selectedPath);
      selectFileAt(at < 0 ? (delta > 0 ? delta - 1 : paths.length + delta) : at + delta);
    };
    const inTree = () => live.current.pane === "tree";

    const openComposer = (hunk: string, selection: string | null, afterRow: number | null, selectionRows: RowRange | null) => {
      const file = live.current.input.selectedPath;
      if (file !== null) setComposer({ file, hunk, selection, afterRow, selectionRows });
    };

    const toggleViewed = () => {
      const { selectedPath, allFilePaths } = live.current.input;
      if (selectedPath === null) return;
      if (live.current.input.toggleViewed(selectedPath)) {
        const next = stepFile(allFilePaths, selectedPath, 1);
        if (next !== undefined && next !== selectedPath) live.current.input.selectPath(next);
      }
    };

    const stepSelectedFile = (dir: 1 | -1) => {
      const to = stepFile(live.current.input.allFilePaths, live.current.input.selectedPath, dir);
      if (to !== undefined) live.current.input.selectPath(to);
    };

    const stepHunk = (dir: 1 | -1) => {
      const { cursor: c, rows: all } = live.current;
      for (let i = c.index + dir; i >= 0 && i < all.length; i += dir) {
        if (all[i].kind === "header") return moveCursorTo(i);
      }
    };

    const actions: VimActions = {
      moveCursor: (d) => (inTree() ? moveInTree(d) : moveInDiff(d)),
      gotoTop: () => (inTree() ? selectFileAt(0) : moveCursorTo(0)),
      gotoBottom: () => (inTree() ? selectFileAt(Number.MAX_SAFE_INTEGER) : moveCursorTo(live.current.rows.length - 1)),
      gotoLine: (n) => (inTree() ? selectFileAt(n - 1) : moveCursorTo(n - 1)),
      paragraph: (dir) => !inTree() && moveCursorTo(paragraphTarget(live.current.cursor.index, dir, live.current.rows)),
      halfPage: (dir) => (inTree() ? moveInTree(dir * HALF_PAGE) : moveInDiff(dir * HALF_PAGE)),
      nextChange: () => {
        const to = nextChangeStart(live.current.cursor.index, changeBlockStarts(live.current.rows));
        if (!inTree() && to !== undefined) moveCursorTo(to);
      },
      prevChange: () => {
        const to = prevChangeStart(live.current.cursor.index, changeBlockStarts(live.current.rows));
        if (!inTree() && to !== undefined) moveCursorTo(to);
      },
      startSearch: () => {},
      commitSearch: () => {},
      searchNext: () => {},
      searchPrev: () => {},
      fold,
      focusPane: (dir) => setPane(dir < 0 ? "tree" : "diff"),
      horizontal: (dir) => {
        const path = live.current.input.selectedPath;
        if (inTree() && path !== null) live.current.input.toggleDirOf(path, dir > 0);
      },
      toggleViewed,
      comment: () => {
        const hunk = currentHunk();
        if (!hunk) return;
        const range = selectedRowRange();
        openComposer(hunk.header, selectionText("diff"), range?.end ?? null, range);
      },
      openPalette: () => {},
      shortcuts: () => {},
      escape: () => setComposer(null),
      whichKey: () => {},
      pending: () => {},
    };

    return {
      actions,
      moveCursorTo,
      openComposer,
      closeComposer: () => setComposer(null),
      toggleFold: (hunk: number) => {
        const next = new Set(live.current.closedHunks);
        if (!next.delete(hunk)) next.add(hunk);
        setClosedHunks(next);
      },
      onRowsChange: (next: ViewRow[]) => {
        setRows(next);
        const { cursor: c, closedHunks: closed } = live.current;
        const visible = visibleRowIndexes(next, closed);
        if (c.index >= next.length || (closed.size > 0 && !visible.includes(c.index))) moveCursorTo(c.index, closed, next);
      },
      plain: {
        onNextFile: () => stepSelectedFile(1),
        onPrevFile: () => stepSelectedFile(-1),
        onNextHunk: () => stepHunk(1),
        onPrevHunk: () => stepHunk(-1),
        onToggleViewed: toggleViewed,
        onComment: () => actions.comment(),
        onShortcuts: () => {},
      },
    };
  }, []);

  return { cursor, closedHunks, composer, pane, rows, ...api };
}
