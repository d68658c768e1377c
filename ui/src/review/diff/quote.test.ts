import { describe, expect, it } from "vitest";
import type { DiffLine, FileDiff } from "../../backend/types";
import { buildSplitRows, buildUnifiedRows } from "../../nav/rows";
import { quoteRows } from "./quote";

const line = (kind: DiffLine["kind"], oldNo: number | null, newNo: number | null, content: string): DiffLine => ({ kind, oldNo, newNo, content });
const file: FileDiff = {
  path: "a.ts",
  oldPath: null,
  status: "modified",
  binary: false,
  lang: "ts",
  adds: 2,
  dels: 1,
  hunks: [
    {
      header: "@@ -1,4 +1,5 @@",
      oldStart: 1,
      oldLines: 4,
      newStart: 1,
      newLines: 5,
      lines: [
        line("context", 1, 1, "const a = 1;"),
        line("context", 2, 2, ""),
        line("del", 3, null, "let b = 2;"),
        line("add", null, 3, "let b = 3;"),
        line("add", null, 4, "let c = b;"),
        line("context", 4, 5, "  return a;"),
      ],
    },
  ],
};
// Unified: 0 @@, 1 a, 2 (empty), 3 -b, 4 +b, 5 +c, 6 return
const unified = buildUnifiedRows(file);
// Split: 0 @@, 1 a|a, 2 |, 3 b|b, 4 -|c, 5 return|return
const split = buildSplitRows(file);

describe("quoteRows", () => {
  it.each([
    ["context only: the code as it stands", unified, 1, 2, null, "const a = 1;\n"],
    ["changed lines keep the markers the rows show", unified, 2, 6, null, " \n\u2212let b = 2;\n+let b = 3;\n+let c = b;\n   return a;"],
    ["the header row quotes nothing", unified, 0, 1, null, "const a = 1;"],
    ["split: the new side", split, 3, 5, "new", "+let b = 3;\n+let c = b;\n   return a;"],
    ["split: the old side, skipping rows it has no line on", split, 3, 5, "old", "\u2212let b = 2;\n   return a;"],
    ["split without a known side: the new one", split, 1, 1, null, "const a = 1;"],
    ["only an empty line: nothing", unified, 2, 2, null, null],
    ["a range past the end is held within the rows", unified, 5, 40, null, "+let c = b;\n   return a;"],
  ] as const)("%s", (_, rows, start, end, side, want) => {
    expect(quoteRows(rows, { start, end }, side)).toBe(want);
  });

  it("never holds a zero-width space, and is cut at 8000 characters", () => {
    const long = { ...file, hunks: [{ ...file.hunks[0], lines: [line("add", null, 1, "x".repeat(9000)), line("add", null, 2, "")] }] };
    const text = quoteRows(buildUnifiedRows(long), { start: 1, end: 2 }, null)!;
    expect(text).toHaveLength(8000);
    expect(quoteRows(unified, { start: 1, end: 3 }, null)).not.toContain("\u200b");
  });
});
