// Where a comment being written stands, held by the lines it belongs to
// rather than by row indexes, so it is found again after a reload, a fold or
// a switch between unified and split rows.
import type { ViewRow } from "../../nav/rows";
import type { CommentKind } from "../../stores/commentsStore";

export interface RowRange {
  start: number;
  end: number;
}

/** One line of a hunk by its numbers; a split row pairs an old and a new number. */
export interface LineRef {
  old: number | null;
  new: number | null;
}

/** The side of a split row a selection was made on. */
export type Side = "old" | "new";

/** The composer's anchor: the review, file and hunk it belongs to and the lines it stands after. */
export interface ComposerAnchor {
  review: string;
  file: string;
  /** Counts the composers opened in a row, so another anchor is drawn as a fresh composer. */
  opened: number;
  /** The hunk's header text when the composer opened; with `review` and `file` it keys the draft. */
  hunk: string;
  /** The quoted code, or none. */
  selection: string | null;
  /** The line the composer stands after; none for the hunk's end. */
  after: LineRef | null;
  /** The first and last quoted lines. */
  quoted: { start: LineRef; end: LineRef } | null;
}

/** A comment or note being written. */
export interface Draft {
  kind: CommentKind;
  body: string;
}

/** A draft as kept: what is written and the hunk it belongs to, by its header as it is now. */
export interface KeptDraft extends Draft {
  review: string;
  file: string;
  hunk: string;
}

/** The key a draft is kept under. */
export const draftKey = (a: Pick<ComposerAnchor, "review" | "file" | "hunk">) => `${a.review}\0${a.file}\0${a.hunk}`;

interface HunkRange {
  oldStart: number;
  oldLines: number;
  newStart: number;
}

/** The numbers of a "@@ -a,b +c,d @@" header; none for any other text. */
export function parseHunkHeader(header: string): HunkRange | null {
  const m = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@/.exec(header);
  if (!m) return null;
  return { oldStart: Number(m[1]), oldLines: m[2] === undefined ? 1 : Number(m[2]), newStart: Number(m[3]) };
}

/** The line numbers a row shows. */
export function lineRefOf(row: ViewRow | undefined): LineRef | null {
  if (!row || row.kind === "header") return null;
  if (row.kind === "line") return { old: row.line.oldNo, new: row.line.newNo };
  return { old: row.left?.oldNo ?? null, new: row.right?.newNo ?? null };
}

/** The header row of the hunk that holds `row` (the row itself for a header), or -1. */
export function headerRowOf(rows: ViewRow[], row: number): number {
  for (let i = Math.min(row, rows.length - 1); i >= 0; i--) if (rows[i].kind === "header") return i;
  return -1;
}

/** The rows of the hunk whose header row is `header`: [first line row, end) . */
function hunkSpan(rows: ViewRow[], header: number): [number, number] {
  let end = header + 1;
  while (end < rows.length && rows[end].kind !== "header") end++;
  return [header + 1, end];
}

/**
 * The header row of the anchor's hunk among `rows`: the same header text, else
 * (after a reload moved its new side) the hunk over the same old lines; -1 when gone.
 * The new-side shift carries the anchor's new line numbers over.
 */
export function findHunk(rows: ViewRow[], hunk: string): { header: number; shift: number } {
  const headers: number[] = [];
  rows.forEach((r, i) => r.kind === "header" && headers.push(i));
  const exact = headers.find((i) => (rows[i] as { header: string }).header === hunk);
  if (exact !== undefined) return { header: exact, shift: 0 };
  const was = parseHunkHeader(hunk);
  if (!was) return { header: -1, shift: 0 };
  const wasEnd = was.oldStart + Math.max(was.oldLines, 1);
  let best = -1;
  for (const i of headers) {
    const now = parseHunkHeader((rows[i] as { header: string }).header);
    if (!now) continue;
    if (now.oldStart === was.oldStart) {
      best = i;
      break;
    }
    const nowEnd = now.oldStart + Math.max(now.oldLines, 1);
    if (best < 0 && now.oldStart < wasEnd && was.oldStart < nowEnd) best = i;
  }
  if (best < 0) return { header: -1, shift: 0 };
  const now = parseHunkHeader((rows[best] as { header: string }).header)!;
  return { header: best, shift: now.newStart - was.newStart };
}

/**
 * The hunk that was `header` found again among `rows`: its header row, its
 * header text as it is now and how far its new side moved; none when gone.
 */
export function hunkFoundAgain(rows: ViewRow[], header: string): { row: number; header: string; shift: number } | null {
  const found = findHunk(rows, header);
  if (found.header < 0) return null;
  return { row: found.header, header: (rows[found.header] as { header: string }).header, shift: found.shift };
}

const shifted = (ref: LineRef, shift: number): LineRef => (ref.new === null ? ref : { old: ref.old, new: ref.new + shift });

/** The anchor moved onto its hunk's header as it is now, its lines' new numbers moved with it. */
export function reanchor<A extends Pick<ComposerAnchor, "hunk" | "after" | "quoted">>(anchor: A, header: string, shift: number): A {
  if (header === anchor.hunk && shift === 0) return anchor;
  const { after, quoted } = anchor;
  return {
    ...anchor,
    hunk: header,
    after: after && shifted(after, shift),
    quoted: quoted && { start: shifted(quoted.start, shift), end: shifted(quoted.end, shift) },
  };
}

/** Whether a row shows the line: by its old number when both have one (that side does not move), else by its new one. */
function rowHolds(row: ViewRow, ref: LineRef, shift: number): boolean {
  const at = lineRefOf(row);
  if (!at) return false;
  if (ref.old !== null && at.old === ref.old) return true;
  return ref.new !== null && at.new === ref.new + shift && (ref.old === null || at.old === null);
}

function rowsHolding(rows: ViewRow[], span: [number, number], ref: LineRef, shift: number): number[] {
  const out: number[] = [];
  for (let i = span[0]; i < span[1]; i++) if (rowHolds(rows[i], ref, shift)) out.push(i);
  return out;
}

/** The anchor laid over one row list. */
export interface AnchorPlace {
  /** The header row of its hunk, or -1 when the hunk is gone (the composer then stands at the top). */
  header: number;
  /** The row the composer stands after; none for the hunk's last drawn row. */
  afterRow: number | null;
  selectionRows: RowRange | null;
}

export function placeAnchor(rows: ViewRow[], anchor: Pick<ComposerAnchor, "hunk" | "after" | "quoted">): AnchorPlace {
  const { header, shift } = findHunk(rows, anchor.hunk);
  if (header < 0) return { header: -1, afterRow: null, selectionRows: null };
  const span = hunkSpan(rows, header);
  const after = anchor.after ? rowsHolding(rows, span, anchor.after, shift).pop() : undefined;
  let selectionRows: RowRange | null = null;
  if (anchor.quoted) {
    const start = rowsHolding(rows, span, anchor.quoted.start, shift)[0];
    const end = rowsHolding(rows, span, anchor.quoted.end, shift).pop();
    if (start !== undefined && end !== undefined && start <= end) selectionRows = { start, end };
  }
  return { header, afterRow: after ?? null, selectionRows };
}

/**
 * The line identity of a selection made over `rows`, kept only when it lies
 * inside the hunk whose header row is `header`; none otherwise, so a comment
 * never stands after a row of another hunk.
 */
export function selectionInHunk(rows: ViewRow[], header: number, range: RowRange | null): { after: LineRef; quoted: { start: LineRef; end: LineRef } } | null {
  if (!range || header < 0) return null;
  if (headerRowOf(rows, range.start) !== header || headerRowOf(rows, range.end) !== header) return null;
  const start = lineRefOf(rows[range.start]);
  const end = lineRefOf(rows[range.end]);
  // A selection that ends on the header itself quotes no line.
  if (!end) return null;
  return { after: end, quoted: { start: start ?? end, end } };
}

/** The cursor's row carried to a new row list of the same file: the row of the same line, else the same hunk's header. */
export function carryRow(from: ViewRow[], row: number, to: ViewRow[]): number | null {
  const header = headerRowOf(from, row);
  if (header < 0) return null;
  const found = findHunk(to, (from[header] as { header: string }).header);
  if (found.header < 0) return null;
  const ref = lineRefOf(from[row]);
  if (!ref) return found.header;
  const span = hunkSpan(to, found.header);
  return rowsHolding(to, span, ref, found.shift)[0] ?? found.header;
}
