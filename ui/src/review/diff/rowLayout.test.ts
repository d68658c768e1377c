import { describe, expect, it } from "vitest";
import type { DiffLine, FileDiff, Hunk } from "../../backend/types";
import { visibleRowIndexes } from "../../nav/cursor";
import { buildSplitRows, buildUnifiedRows } from "../../nav/rows";
import { activeHunk, composerRow, emptySide, lineColumns, listSlots, rowLayout, splitRowLines, widestLine } from "./rowLayout";

// " ctx", "-del", "+add"
function hunk(header: string, body: string[]): Hunk {
  let oldNo = 1;
  let newNo = 1;
  const lines: DiffLine[] = body.map((raw) => {
    const content = raw.slice(1);
    if (raw[0] === "-") return { kind: "del", oldNo: oldNo++, newNo: null, content };
    if (raw[0] === "+") return { kind: "add", oldNo: null, newNo: newNo++, content };
    return { kind: "context", oldNo: oldNo++, newNo: newNo++, content };
  });
  return { header, oldStart: 1, oldLines: 0, newStart: 1, newLines: 0, lines };
}
const fileOf = (...hunks: Hunk[]): FileDiff => ({ path: "a.ts", oldPath: null, status: "modified", binary: false, lang: "ts", adds: 0, dels: 0, hunks });

// Rows: 0 @@A, 1 a, 2 -b, 3 +c, 4 @@B, 5 d, 6 +e, 7 @@C (no lines)
const file = fileOf(hunk("@@A", [" a", "-b", "+c"]), hunk("@@B", [" d", "+e"]), hunk("@@C", []));
const rows = buildUnifiedRows(file);

describe("composer placement", () => {
  // header row, anchor row (or none), folded hunks: the row it stands after
  it.each<[string, number, number | null, number[], number | "top"]>([
    ["no anchor row: the last row of the hunk", 0, null, [], 3],
    ["no anchor row, second hunk", 4, null, [], 6],
    ["a hunk with no lines: under its header", 7, null, [], 7],
    ["after a chosen row", 0, 1, [], 1],
    ["after the chosen header row", 4, 4, [], 4],
    // A fold never hides the composer: it stands under the folded header.
    ["a folded hunk: under its header", 0, 2, [0], 0],
    ["a folded second hunk", 4, 5, [1], 4],
    ["a row of another hunk never takes it", 0, 5, [], 3],
    ["a row index past the end: the hunk's end", 0, 99, [], 3],
    ["its hunk gone: above every row", -1, null, [], "top"],
  ])("%s", (_, header, afterRow, closed, expected) => {
    const visible = visibleRowIndexes(rows, new Set(closed));
    expect(composerRow(rows, rowLayout(rows, visible), { header, afterRow, selectionRows: null })).toBe(expected);
  });

  it("no composer, no spot", () => {
    const visible = visibleRowIndexes(rows, new Set());
    expect(composerRow(rows, rowLayout(rows, visible), null)).toBeNull();
  });

  it("gives the composer its own item after its row, and maps rows around it", () => {
    const visible = visibleRowIndexes(rows, new Set([0]));
    const layout = rowLayout(rows, visible);
    // Visible rows: 0, 4, 5, 6, 7; the composer after row 5.
    const slots = listSlots(layout, visible.length, 5);
    expect(slots.count).toBe(6);
    expect(slots.slotPos).toBe(3);
    expect([0, 1, 2, 3, 4, 5].map(slots.visibleAt)).toEqual([0, 1, 2, -1, 3, 4]);
    expect([0, 2, 4, 5, 6, 7].map(slots.posOf)).toEqual([0, -1, 1, 2, 4, 5]);
    const top = listSlots(layout, visible.length, "top");
    expect([top.slotPos, top.visibleAt(0), top.visibleAt(1), top.posOf(0)]).toEqual([0, -1, 0, 1]);
  });
});

describe("active hunk", () => {
  const visible = visibleRowIndexes(rows, new Set());
  const layout = rowLayout(rows, visible);
  it.each([
    [0, true, 0],
    [3, true, 0],
    [4, true, 1],
    [6, true, 1],
    [7, true, 2],
    [3, false, null],
    [42, true, null],
  ])("cursor %i shown %s: hunk %s", (cursor, shown, hunkIndex) => {
    expect(activeHunk(rows, layout, cursor, shown)).toBe(hunkIndex);
  });

  it("visible positions skip folded rows", () => {
    const folded = visibleRowIndexes(rows, new Set([0]));
    expect(Array.from(rowLayout(rows, folded).visiblePos)).toEqual([0, -1, -1, -1, 1, 2, 3, 4]);
  });
});

describe("empty split side", () => {
  it.each<[string, FileDiff, "left" | "right" | null]>([
    ["an added file has no left side", fileOf(hunk("@@", ["+a", "+b"])), "left"],
    ["a deleted file has no right side", fileOf(hunk("@@", ["-a", "-b"])), "right"],
    ["a modified file that only adds lines keeps both", fileOf(hunk("@@", [" a", "+b"])), null],
    ["a modified file", file, null],
    ["no hunks", fileOf(), null],
  ])("%s", (_, f, side) => {
    expect(emptySide(buildSplitRows(f))).toBe(side);
  });

  it("unified rows never have an empty side", () => {
    expect(emptySide(buildUnifiedRows(fileOf(hunk("@@", ["+a"]))))).toBeNull();
  });
});

describe("widest line", () => {
  it.each([
    [["+abc", "+abcdef"], 6],
    [["+\tx"], 5],
    [["+"], 0],
  ])("%j is %i columns", (body, columns) => {
    expect(widestLine(fileOf(hunk("@@", body)))).toBe(columns);
  });
});

describe("split row heights", () => {
  const row = (left: string | null, right: string | null) =>
    buildSplitRows(fileOf(hunk("@@", [...(left === null ? [] : ["-" + left]), ...(right === null ? [] : ["+" + right])])))[1];
  it.each<[string, string | null, string | null, number | null, number | null]>([
    ["short lines take one line", "abc", "abcdef", 10, 1],
    ["the wider side decides", "a".repeat(25), "b", 10, 3],
    ["exactly full is one line", "a".repeat(10), null, 10, 1],
    ["one past full wraps", null, "a".repeat(11), 10, 2],
    ["a tab counts its full width", "\t\t\t", null, 10, 2],
    ["an empty row is one line", "", "", 10, 1],
    ["wide characters are measured", "表", null, 10, null],
    ["an accent above U+02FF is measured", "e\u0301", null, 10, null],
    ["without a known width it is measured", "a", "b", null, null],
  ])("%s", (_, left, right, cellColumns, lines) => {
    expect(splitRowLines(row(left, right), cellColumns)).toBe(lines);
  });

  it("header rows never wrap", () => {
    expect(splitRowLines({ kind: "header", hunkIndex: 0, header: "@@ long" }, null)).toBe(1);
  });

  it("counts Latin text by characters", () => {
    expect(lineColumns("café = 1")).toBe(8);
  });
});
