// Facts about one file's rows that the view reads while drawing: computed once
// per row list, so drawing a row does no search.
import type { FileDiff } from "../../backend/types";
import type { ViewRow } from "../../nav/rows";
import type { AnchorPlace } from "./anchor";

export type EmptySide = "left" | "right" | null;

export interface RowLayout {
  /** Per row, the index of the header row of its hunk (-1 before the first header). */
  headerRowOf: Int32Array;
  /** Per row, its position in the visible list, or -1 when a fold hides it. */
  visiblePos: Int32Array;
}

export function rowLayout(rows: ViewRow[], visible: number[]): RowLayout {
  const headerRowOf = new Int32Array(rows.length);
  let header = -1;
  rows.forEach((row, i) => {
    if (row.kind === "header") header = i;
    headerRowOf[i] = header;
  });
  const visiblePos = new Int32Array(rows.length).fill(-1);
  visible.forEach((r, p) => (visiblePos[r] = p));
  return { headerRowOf, visiblePos };
}

/** The hunk of the last header at or before the cursor, while the cursor is shown. */
export function activeHunk(rows: ViewRow[], layout: RowLayout, cursor: number, showCursor: boolean): number | null {
  if (!showCursor || cursor < 0 || cursor >= rows.length) return null;
  const header = rows[layout.headerRowOf[cursor]];
  return header?.kind === "header" ? header.hunkIndex : null;
}

/** In split mode, the side that no row has a line on: an added file has no left, a deleted one no right. */
export function emptySide(rows: ViewRow[]): EmptySide {
  let left = false;
  let right = false;
  let split = false;
  for (const row of rows) {
    if (row.kind !== "split") continue;
    split = true;
    if (row.left) left = true;
    if (row.right) right = true;
    if (left && right) return null;
  }
  if (!split) return null;
  if (!left) return "left";
  return right ? null : "right";
}

/** Where the composer stands: after a row, or above all rows when its hunk is gone. */
export type ComposerAt = number | "top" | null;

/**
 * The row the composer stands below: its anchor's row while drawn, else the
 * last drawn row of its hunk (the header when the hunk is folded or empty);
 * "top" when its hunk is gone.
 */
export function composerRow(rows: ViewRow[], layout: RowLayout, place: AnchorPlace | null): ComposerAt {
  if (!place) return null;
  const { header, afterRow } = place;
  if (header < 0 || header >= rows.length) return "top";
  if (afterRow !== null && afterRow < rows.length && layout.visiblePos[afterRow] >= 0 && layout.headerRowOf[afterRow] === header) return afterRow;
  let last = header;
  for (let i = header + 1; i < rows.length && rows[i].kind !== "header"; i++) if (layout.visiblePos[i] >= 0) last = i;
  return last;
}

/**
 * The virtual list's items: the visible rows with the composer's slot among
 * them. `slotPos` is the slot's position (-1 without one); `posOf` maps a row to its item.
 */
export function listSlots(layout: RowLayout, visibleCount: number, at: ComposerAt) {
  const slotPos = at === null ? -1 : at === "top" ? 0 : layout.visiblePos[at] < 0 ? -1 : layout.visiblePos[at] + 1;
  return {
    count: visibleCount + (slotPos < 0 ? 0 : 1),
    slotPos,
    /** The visible-list position of an item, or -1 for the composer's slot. */
    visibleAt: (p: number) => (slotPos < 0 || p < slotPos ? p : p === slotPos ? -1 : p - 1),
    posOf: (row: number) => {
      const v = row >= 0 && row < layout.visiblePos.length ? layout.visiblePos[row] : -1;
      return v < 0 ? -1 : slotPos >= 0 && v >= slotPos ? v + 1 : v;
    },
  };
}

export type ListSlots = ReturnType<typeof listSlots>;

const TAB_COLUMNS = 4;

/** The widest line of a file in columns, tabs counted at full width: unified rows are this wide. */
export function widestLine(file: FileDiff): number {
  let widest = 0;
  for (const hunk of file.hunks) {
    for (const line of hunk.lines) {
      const text = line.content;
      if (text.length <= widest) continue;
      let columns = text.length;
      for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) === 9) columns += TAB_COLUMNS - 1;
      widest = Math.max(widest, columns);
    }
  }
  return widest;
}

/** Characters wider than one column may be drawn from here up, so such lines are always measured. */
const NARROW_BELOW = 0x0300;

/** A line's width in columns, or Infinity when it holds characters that may be wider than one. */
export function lineColumns(text: string): number {
  let columns = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= NARROW_BELOW) return Infinity;
    columns += c === 9 ? TAB_COLUMNS : 1;
  }
  return columns;
}

/** How many 21-px lines a split row takes when each side holds `cellColumns` columns; null when it must be measured. */
export function splitRowLines(row: ViewRow, cellColumns: number | null): number | null {
  if (row.kind !== "split") return 1;
  if (cellColumns === null || cellColumns <= 0) return null;
  const columns = Math.max(lineColumns(row.left?.content ?? ""), lineColumns(row.right?.content ?? ""));
  if (!Number.isFinite(columns)) return null;
  return Math.max(1, Math.ceil(columns / cellColumns));
}
