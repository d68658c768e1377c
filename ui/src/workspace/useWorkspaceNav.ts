// The reader's position in the review workspace: cursor, folds, search, pane
// focus and composer anchor, moved by the key machines and the mouse.
import { useMemo, useRef, useState } from "react";
import {
  changeBlockStarts,
  clampIndex,
  findMatchingRows,
  moveOverVisibleRows,
  nextChangeStart,
  paragraphTarget,
  prevChangeStart,
  stepFile,
  stepMatch,
  visibleRowIndexes,
} from "../nav/cursor";
import type { ViewRow } from "../nav/rows";
import type { FoldOp, VimActions, WhichKeyPrefix } from "../nav/vimKeys";
import type { DiffCursor, RowRange } from "../review/diff/DiffView";
import { selectedRowRange, selectionText } from "../review/diff/selection";
import { escapeTarget, fileAfterToggle, firstMatchFrom, focusStep, treeStep, type Pane } from "./workspaceModel";

const HALF_PAGE = 18;
const NO_HUNKS: ReadonlySet<number> = new Set();
const NO_MATCHES: number[] = [];

export interface ComposerAnchor {
  file: string;
  hunk: string;
  selection: string | null;
  afterRow: number | null;
  selectionRows: RowRange | null;
}

export interface WorkspaceNavInput {
  selectedPath: string | null;
  /** File paths in tree order, and those not hidden in collapsed directories. */
  allFilePaths: string[];
  visibleFilePaths: string[];
  /** Whether the reader opened the comments pane; a composer hides it. */
  commentsOpen: boolean;
  selectPath(path: string): void;
  /** Toggles the file's viewed mark; true when it is now viewed. */
  toggleViewed(path: string): boolean;
  toggleDirOf(path: string, open: boolean): void;
  closeOverlays(): void;
  togglePalette(): void;
  toggleShortcuts(): void;
  /** Scrolls the comments pane by px, or to an end with ±Infinity. */
  scrollComments(px: number): void;
}

function headerAtOrBefore(rows: ViewRow[], index: number): Extract<ViewRow, { kind: "header" }> | null {
  for (let i = Math.min(index, rows.length - 1); i >= 0; i--) {
    const row = rows[i];
    if (row.kind === "header") return row;
  }
  return null;
}

export function useWorkspaceNav(input: WorkspaceNavInput) {
  const [cursor, setCursor] = useState<DiffCursor>({ index: 0, nonce: 0 });
  const [closedHunks, setClosed] = useState<ReadonlySet<number>>(NO_HUNKS);
  const [composer, setComposer] = useState<ComposerAnchor | null>(null);
  const [pane, setPane] = useState<Pane>("diff");
  const [rows, setRows] = useState<ViewRow[]>([]);
  const [searchOpen, setSearchOpen] = useState(false);
  const [query, setQueryState] = useState("");
  const [whichKey, setWhichKey] = useState<WhichKeyPrefix | null>(null);
  const [pendingText, setPendingText] = useState("");

  const commentsShown = input.commentsOpen && composer === null;
  // A pane that hides while focused hands the focus to the diff.
  if (pane === "comments" && !commentsShown) setPane("diff");

  // Key actions read the newest state, so the key hooks are installed once.
  const live = useRef({ cursor, closedHunks, rows, pane, composer, searchOpen, query, commentsShown, input });
  live.current = { ...live.current, closedHunks, rows, pane, composer, searchOpen, query, commentsShown, input };
  // The cursor is not copied from state: a move updates it at once (see moveCursorTo).
  if (live.current.cursor.nonce < cursor.nonce) live.current.cursor = cursor;

  // A new file starts at its top, unfolded, without a search.
  const [shownPath, setShownPath] = useState(input.selectedPath);
  if (shownPath !== input.selectedPath) {
    setShownPath(input.selectedPath);
    const next = { index: 0, nonce: live.current.cursor.nonce + 1 };
    live.current.cursor = next;
    setCursor(next);
    setClosed(NO_HUNKS);
    setSearchOpen(false);
    setQueryState("");
  }

  const matches = useMemo(() => (query === "" ? NO_MATCHES : findMatchingRows(rows, query)), [rows, query]);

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
      live.current.closedHunks = closed;
      setClosed(closed);
      const { cursor: c, rows: all } = live.current;
      const visible = visibleRowIndexes(all, closed);
      if (visible.length > 0 && !visible.includes(c.index)) {
        const before = visible.filter((i) => i < c.index);
        moveCursorTo(before.length > 0 ? before[before.length - 1] : visible[0], closed);
      }
    };

    /** Unfolds the hunk that holds the row, then moves there. */
    const revealRow = (row: number) => {
      const hunk = headerAtOrBefore(live.current.rows, row);
      let closed = live.current.closedHunks;
      if (hunk && closed.has(hunk.hunkIndex)) {
        const next = new Set(closed);
        next.delete(hunk.hunkIndex);
        closed = next;
        live.current.closedHunks = closed;
        setClosed(closed);
      }
      moveCursorTo(row, closed);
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

    const selectIf = (path: string | null | undefined) => {
      if (path != null) live.current.input.selectPath(path);
    };
    const selectFileAt = (index: number) => {
      const paths = live.current.input.visibleFilePaths;
      if (paths.length > 0) selectIf(paths[clampIndex(index, paths.length)]);
    };
    const moveInTree = (delta: number) => selectIf(treeStep(live.current.input.visibleFilePaths, live.current.input.selectedPath, delta));

    const inPane = () => live.current.pane;
    /** Runs the action of the focused pane; a pane without one does nothing. */
    const byPane =
      <A extends unknown[]>(actions: Partial<Record<Pane, (...args: A) => void>>) =>
      (...args: A) =>
        actions[inPane()]?.(...args);

    const openComposer = (hunk: string, selection: string | null, afterRow: number | null, selectionRows: RowRange | null) => {
      const file = live.current.input.selectedPath;
      if (file === null) return;
      const anchor = { file, hunk, selection, afterRow, selectionRows };
      live.current.composer = anchor;
      setComposer(anchor);
    };
    const closeComposer = () => {
      live.current.composer = null;
      setComposer(null);
    };

    const toggleViewed = () => {
      const { selectedPath, allFilePaths } = live.current.input;
      if (selectedPath === null) return;
      selectIf(fileAfterToggle(allFilePaths, selectedPath, live.current.input.toggleViewed(selectedPath)));
    };

    const stepSelectedFile = (dir: 1 | -1) => selectIf(stepFile(live.current.input.allFilePaths, live.current.input.selectedPath, dir));

    const stepHunk = (dir: 1 | -1) => {
      const { cursor: c, rows: all } = live.current;
      for (let i = c.index + dir; i >= 0 && i < all.length; i += dir) {
        if (all[i].kind === "header") return moveCursorTo(i);
      }
    };

    const matchesNow = () => (live.current.query === "" ? NO_MATCHES : findMatchingRows(live.current.rows, live.current.query));

    const setQuery = (text: string) => {
      live.current.query = text;
      setQueryState(text);
      const found = text === "" ? NO_MATCHES : findMatchingRows(live.current.rows, text);
      const at = live.current.cursor.index;
      if (live.current.searchOpen && found.length > 0 && !found.includes(at)) moveCursorTo(firstMatchFrom(found, at)!);
    };
    const closeSearch = () => {
      live.current.searchOpen = false;
      setSearchOpen(false);
      setQuery("");
    };
    const searchStep = (dir: 1 | -1) => {
      const to = stepMatch(matchesNow(), live.current.cursor.index, dir);
      if (to !== undefined) revealRow(to);
    };

    const toDiffRow = (row: () => number | undefined) => () => {
      const to = row();
      if (to !== undefined) moveCursorTo(to);
    };

    const actions: VimActions = {
      moveCursor: byPane({ tree: moveInTree, diff: moveInDiff, comments: (d) => live.current.input.scrollComments(d * 42) }),
      gotoTop: byPane({ tree: () => selectFileAt(0), diff: () => moveCursorTo(0), comments: () => live.current.input.scrollComments(-Infinity) }),
      gotoBottom: byPane({
        tree: () => selectFileAt(Number.MAX_SAFE_INTEGER),
        diff: () => moveCursorTo(live.current.rows.length - 1),
        comments: () => live.current.input.scrollComments(Infinity),
      }),
      gotoLine: byPane({ tree: (n) => selectFileAt(n - 1), diff: (n) => moveCursorTo(n - 1) }),
      paragraph: byPane({ diff: (dir) => moveCursorTo(paragraphTarget(live.current.cursor.index, dir, live.current.rows)) }),
      halfPage: byPane({
        tree: (dir) => moveInTree(dir * HALF_PAGE),
        diff: (dir) => moveInDiff(dir * HALF_PAGE),
        comments: (dir) => live.current.input.scrollComments(dir * 300),
      }),
      horizontal: byPane({
        tree: (dir) => {
          const path = live.current.input.selectedPath;
          if (path !== null) live.current.input.toggleDirOf(path, dir > 0);
        },
      }),
      nextChange: byPane({ diff: toDiffRow(() => nextChangeStart(live.current.cursor.index, changeBlockStarts(live.current.rows))) }),
      prevChange: byPane({ diff: toDiffRow(() => prevChangeStart(live.current.cursor.index, changeBlockStarts(live.current.rows))) }),
      searchNext: byPane({ diff: () => searchStep(1) }),
      searchPrev: byPane({ diff: () => searchStep(-1) }),
      startSearch: () => {
        live.current.searchOpen = true;
        setSearchOpen(true);
        setQuery("");
      },
      commitSearch: () => {
        live.current.searchOpen = false;
        setSearchOpen(false);
      },
      fold,
      focusPane: (dir) => {
        const next = focusStep(live.current.pane, dir, live.current.commentsShown);
        live.current.pane = next;
        setPane(next);
      },
      toggleViewed,
      comment: () => {
        const hunk = currentHunk();
        if (!hunk) return;
        const range = selectedRowRange();
        openComposer(hunk.header, selectionText("diff"), range?.end ?? null, range);
      },
      openPalette: () => live.current.input.togglePalette(),
      shortcuts: () => live.current.input.toggleShortcuts(),
      escape: () => {
        const { composer: open, searchOpen: searching, query: q } = live.current;
        const target = escapeTarget({ composerOpen: open !== null, searchOpen: searching, query: q });
        if (target === "composer") closeComposer();
        else if (target === "search") closeSearch();
        else live.current.input.closeOverlays();
      },
      whichKey: setWhichKey,
      pending: setPendingText,
    };

    return {
      actions,
      moveCursorTo,
      openComposer,
      closeComposer,
      setQuery,
      closeSearch,
      searchPrev: () => searchStep(-1),
      toggleFold: (hunk: number) => {
        const next = new Set(live.current.closedHunks);
        if (!next.delete(hunk)) next.add(hunk);
        setClosedHunks(next);
      },
      onRowsChange: (next: ViewRow[]) => {
        live.current.rows = next;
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
      },
    };
  }, []);

  return { cursor, closedHunks, composer, commentsShown, pane, rows, searchOpen, query, matches, whichKey, pendingText, ...api };
}
