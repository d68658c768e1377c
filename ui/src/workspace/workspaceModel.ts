// The review workspace's pure decisions: what Escape closes, where the focus
// and the file selection go, what the search counter and the status bar say.
import type { FileDiff } from "../backend/types";
import { clampIndex, stepFile } from "../nav/cursor";
import type { KeyMode } from "../nav/vimKeys";

export type Pane = "tree" | "diff" | "comments";

/**
 * What one Escape of the screen's keys closes, the innermost first. The
 * composer is not among them: it takes its own Escape while it holds the
 * focus, and a composer left by a click keeps its draft.
 */
export type EscapeTarget = "search" | "overlays";

export function escapeTarget(state: { searchOpen: boolean; query: string }): EscapeTarget {
  if (state.searchOpen || state.query !== "") return "search";
  return "overlays";
}

export function keyMode(composerOpen: boolean, searchOpen: boolean): KeyMode {
  return composerOpen ? "insert" : searchOpen ? "search" : "normal";
}

/** The pane `dir` places on from `from`, held at both ends; comments only while that pane is shown. */
export function focusStep(from: Pane, dir: number, commentsShown: boolean): Pane {
  const panes: Pane[] = commentsShown ? ["tree", "diff", "comments"] : ["tree", "diff"];
  const at = panes.indexOf(from);
  return panes[clampIndex((at < 0 ? 1 : at) + dir, panes.length)];
}

/**
 * The file to select after the selected one's viewed mark was toggled: the
 * next in tree order when it was marked, none when it was unmarked or is the last.
 */
export function fileAfterToggle(paths: string[], selected: string, nowViewed: boolean): string | null {
  if (!nowViewed) return null;
  const next = stepFile(paths, selected, 1);
  return next !== undefined && next !== selected ? next : null;
}

/**
 * The file `delta` places from the selected one among the visible files, held
 * at both ends. A selected file hidden in a collapsed directory counts from
 * where that directory stands (`allPaths` gives the order).
 */
export function treeStep(paths: string[], selected: string | null, delta: number, allPaths: string[] = paths): string | null {
  if (paths.length === 0) return null;
  const at = selected === null ? -1 : paths.indexOf(selected);
  if (at >= 0) return paths[clampIndex(at + delta, paths.length)];
  const hidden = selected === null ? -1 : allPaths.indexOf(selected);
  // Without a selection the count starts before the first file (forward) or after the last.
  const before = hidden < 0 ? (delta > 0 ? 0 : paths.length) : paths.filter((p) => allPaths.indexOf(p) < hidden).length;
  return paths[clampIndex(delta > 0 ? before + delta - 1 : before + delta, paths.length)];
}

/** The 1-based place of the cursor's row among the matches, 0 when it is not on one. */
export function matchOrdinal(matches: readonly number[], cursor: number): number {
  return matches.indexOf(cursor) + 1;
}

/** The search bar's counter: nothing for an empty query, "no match", or "ordinal/count". */
export function searchCounterText(query: string, matchCount: number, ordinal: number): string {
  if (query === "") return "";
  if (matchCount === 0) return "no match";
  return `${ordinal}/${matchCount}`;
}

/** The first match at or after the cursor, wrapping to the first; none without matches. */
export function firstMatchFrom(matches: readonly number[], cursor: number): number | undefined {
  return matches.find((m) => m >= cursor) ?? matches[0];
}

/**
 * The status bar's position, 0 … 1: the cursor's place in the file while vim
 * motions are on and it has more than one row, else the scroll fraction.
 */
export function statusPosition(vim: boolean, cursor: number, rowCount: number, scrollFraction: number | null): number | null {
  if (vim && rowCount > 1) return Math.min(1, Math.max(0, cursor / (rowCount - 1)));
  return scrollFraction;
}

/** What the diff pane shows below its toolbar. */
export type DiffPaneContent = "loading" | "basePrompt" | "error" | "noFiles" | "file" | "gone" | "noFile" | "nothing";

export function diffPaneContent(state: {
  loading: boolean;
  /** A branch review still waiting for its base. */
  needsBase: boolean;
  error: string | null;
  /** Files of the diff on hand, or null without one. */
  fileCount: number | null;
  fileShown: boolean;
  /** A file is selected; it may be drawn a render later. */
  fileChosen: boolean;
  /** The selected file is one of the diff's (a comment's file may have left it). */
  chosenInDiff: boolean;
}): DiffPaneContent {
  if (state.loading) return "loading";
  if (state.needsBase) return "basePrompt";
  // A failed load never passes for an empty diff; over files on hand, the error stands above them.
  if (state.error !== null && !state.fileCount) return "error";
  if (state.fileCount === 0) return "noFiles";
  if (state.fileChosen && !state.chosenInDiff) return "gone";
  if (state.fileShown) return "file";
  if (state.error !== null) return "error";
  // A chosen file about to be drawn asks for nothing in the meantime.
  return state.fileChosen ? "nothing" : "noFile";
}

const NO_MOVES: readonly (readonly [string, string])[] = [];

/** The files of a diff renamed from a path no other file has, as [old path, new path]. */
export function renamedFiles(files: readonly FileDiff[]): readonly (readonly [string, string])[] {
  let paths: Set<string> | null = null;
  const moves: [string, string][] = [];
  for (const f of files) {
    if (f.oldPath === null || f.oldPath === f.path) continue;
    paths ??= new Set(files.map((g) => g.path));
    if (!paths.has(f.oldPath)) moves.push([f.oldPath, f.path]);
  }
  return moves.length === 0 ? NO_MOVES : moves;
}
