// Pure cursor moves over one file's rows. A row position is its index in the
// file's full row list; folded rows keep their indexes.
import type { ViewRow } from "./rows";

export function clampIndex(index: number, length: number): number {
  if (length <= 0) return 0;
  return Math.min(Math.max(index, 0), length - 1);
}

export function visibleRowIndexes(rows: ViewRow[], closedHunks: ReadonlySet<number>): number[] {
  if (closedHunks.size === 0) return rows.map((_, i) => i);
  const out: number[] = [];
  let hunkClosed = false;
  rows.forEach((row, i) => {
    if (row.kind === "header") {
      hunkClosed = closedHunks.has(row.hunkIndex);
      out.push(i);
    } else if (!hunkClosed) {
      out.push(i);
    }
  });
  return out;
}

export function moveOverVisibleRows(cursor: number, delta: number, visible: number[]): number {
  if (visible.length === 0) return 0;
  let at = visible.indexOf(cursor);
  if (at < 0) {
    const after = visible.findIndex((i) => i > cursor);
    at = after < 0 ? visible.length - 1 : after;
    // Landing on the nearest visible row counts as the first forward step.
    if (after >= 0 && delta > 0) at -= 1;
  }
  return visible[clampIndex(at + delta, visible.length)];
}

export function isChangeRow(row: ViewRow | undefined): boolean {
  if (!row) return false;
  if (row.kind === "line") return row.line.kind !== "context";
  if (row.kind === "split") return (row.left !== null && row.left.kind !== "context") || (row.right !== null && row.right.kind !== "context");
  return false;
}

export function changeBlockStarts(rows: ViewRow[]): number[] {
  const starts: number[] = [];
  rows.forEach((row, i) => {
    if (isChangeRow(row) && (i === 0 || !isChangeRow(rows[i - 1]))) starts.push(i);
  });
  return starts;
}

export function nextChangeStart(cursor: number, starts: number[]): number | undefined {
  return starts.find((s) => s > cursor);
}

export function prevChangeStart(cursor: number, starts: number[]): number | undefined {
  for (let i = starts.length - 1; i >= 0; i--) if (starts[i] < cursor) return starts[i];
  return undefined;
}

export function paragraphTarget(cursor: number, dir: 1 | -1, rows: ViewRow[]): number {
  if (rows.length === 0) return 0;
  const last = rows.length - 1;
  let pos = cursor + dir;
  while (pos > 0 && pos < last) {
    if (isChangeRow(rows[pos]) !== isChangeRow(rows[pos - 1])) return pos;
    pos += dir;
  }
  return pos <= 0 ? 0 : last;
}

export function rowSearchText(row: ViewRow): string {
  switch (row.kind) {
    case "line":
      return row.line.content;
    case "split":
      return `${row.left?.content ?? ""}\n${row.right?.content ?? ""}`;
    case "header":
      return row.header;
  }
}

// The last search: n and N, the view and the counter all ask for the same
// query over the same rows, which is scanned once.
let lastSearch: { rows: ViewRow[]; needle: string; found: readonly number[] } | null = null;

/** The rows holding `query` (any case), in order; the same list for the same rows and query. */
export function findMatchingRows(rows: ViewRow[], query: string): readonly number[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [];
  if (lastSearch?.rows === rows && lastSearch.needle === needle) return lastSearch.found;
  const out: number[] = [];
  rows.forEach((row, i) => {
    if (rowSearchText(row).toLowerCase().includes(needle)) out.push(i);
  });
  lastSearch = { rows, needle, found: out };
  return out;
}

export function stepMatch(matches: readonly number[], from: number, dir: 1 | -1): number | undefined {
  if (matches.length === 0) return undefined;
  if (dir > 0) return matches.find((m) => m > from) ?? matches[0];
  for (let i = matches.length - 1; i >= 0; i--) if (matches[i] < from) return matches[i];
  return matches[matches.length - 1];
}

export function stepFile(paths: string[], current: string | null | undefined, dir: 1 | -1): string | undefined {
  if (paths.length === 0) return undefined;
  if (current == null) return dir > 0 ? paths[0] : paths[paths.length - 1];
  const at = paths.indexOf(current);
  if (at < 0) return paths[0];
  return paths[clampIndex(at + dir, paths.length)];
}
