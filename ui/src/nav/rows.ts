import type { DiffLine, FileDiff } from "../backend/types";

export type ViewRow =
  { kind: "header"; hunkIndex: number; header: string } | { kind: "line"; line: DiffLine } | { kind: "split"; left: DiffLine | null; right: DiffLine | null };

export function buildUnifiedRows(file: FileDiff): ViewRow[] {
  const rows: ViewRow[] = [];
  file.hunks.forEach((hunk, hunkIndex) => {
    rows.push({ kind: "header", hunkIndex, header: hunk.header });
    for (const line of hunk.lines) rows.push({ kind: "line", line });
  });
  return rows;
}

/** Side by side: a run of deletions pairs up with the run of additions right after it. */
export function buildSplitRows(file: FileDiff): ViewRow[] {
  const rows: ViewRow[] = [];
  file.hunks.forEach((hunk, hunkIndex) => {
    rows.push({ kind: "header", hunkIndex, header: hunk.header });
    const lines = hunk.lines;
    let i = 0;
    while (i < lines.length) {
      if (lines[i].kind === "context") {
        rows.push({ kind: "split", left: lines[i], right: lines[i] });
        i++;
        continue;
      }
      const dels: DiffLine[] = [];
      while (i < lines.length && lines[i].kind === "del") dels.push(lines[i++]);
      const adds: DiffLine[] = [];
      while (i < lines.length && lines[i].kind === "add") adds.push(lines[i++]);
      for (let k = 0; k < Math.max(dels.length, adds.length); k++) {
        rows.push({ kind: "split", left: dels[k] ?? null, right: adds[k] ?? null });
      }
    }
  });
  return rows;
}

const NO_ROWS: ViewRow[] = [];

/**
 * The rows of a file as the review shows them, the one list the view draws
 * and the keys move over: none while the file is not drawn as rows (a panel,
 * or a large file behind its banner), so no motion reaches a row nobody sees.
 */
export function fileRows(file: FileDiff | null, mode: "unified" | "split", drawn: boolean): ViewRow[] {
  if (!file || !drawn) return NO_ROWS;
  return mode === "split" ? buildSplitRows(file) : buildUnifiedRows(file);
}
