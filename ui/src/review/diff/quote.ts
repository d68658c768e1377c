// The text a comment quotes: built from the selected rows' code, never from
// the page's text, which holds line numbers, markers and padding.
import type { DiffLine } from "../../backend/types";
import type { ViewRow } from "../../nav/rows";
import type { RowRange, Side } from "./anchor";
import { MAX_SELECTION_CHARS } from "./selection";

const MARK = { add: "+", del: "\u2212", context: " " } as const;

/**
 * The code of rows `range.start` … `range.end`. A split row gives the line of
 * `side` only (the new side when none is known); once any quoted line is added
 * or deleted, every line keeps the marker its row shows. None when nothing is quoted.
 */
export function quoteRows(rows: ViewRow[], range: RowRange, side: Side | null): string | null {
  const lines: DiffLine[] = [];
  for (let i = Math.max(0, range.start); i <= Math.min(range.end, rows.length - 1); i++) {
    const row = rows[i];
    if (row.kind === "line") lines.push(row.line);
    else if (row.kind === "split") {
      const line = side === "old" ? row.left : row.right;
      if (line) lines.push(line);
    }
  }
  if (lines.length === 0) return null;
  const marked = lines.some((l) => l.kind !== "context");
  const text = lines.map((l) => (marked ? MARK[l.kind] : "") + l.content).join("\n");
  if (text.trim() === "") return null;
  return text.slice(0, MAX_SELECTION_CHARS);
}
