import { describe, expect, it } from "vitest";
import type { DiffLine } from "../backend/types";
import {
  changeBlockStarts,
  clampIndex,
  findMatchingRows,
  isChangeRow,
  moveOverVisibleRows,
  nextChangeStart,
  paragraphTarget,
  prevChangeStart,
  stepFile,
  stepMatch,
  visibleRowIndexes,
} from "./cursor";
import type { ViewRow } from "./rows";

const line = (kind: DiffLine["kind"], content: string = kind): ViewRow => ({ kind: "line", line: { kind, oldNo: null, newNo: null, content } });
const header = (hunkIndex: number): ViewRow => ({ kind: "header", hunkIndex, header: `@@ hunk ${hunkIndex} @@` });

// 0 H0, 1 ctx, 2 add, 3 add, 4 ctx, 5 H1, 6 del, 7 ctx, 8 ctx
const rows: ViewRow[] = [
  header(0),
  line("context"),
  line("add"),
  line("add"),
  line("context"),
  header(1),
  line("del"),
  line("context"),
  line("context", "Foo bar"),
];

describe("cursor helpers", () => {
  it.each([
    [5, 0, 0],
    [-3, 4, 0],
    [9, 4, 3],
    [2, 4, 2],
  ])("clampIndex(%i, %i) = %i", (i, len, out) => expect(clampIndex(i, len)).toBe(out));

  it("hides the rows of closed hunks but keeps their headers", () => {
    expect(visibleRowIndexes(rows, new Set())).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    expect(visibleRowIndexes(rows, new Set([0]))).toEqual([0, 5, 6, 7, 8]);
  });

  it.each([
    ["down one", 1, 1, [0, 1, 2, 3], 2],
    ["held at the end", 3, 10000, [0, 1, 2, 3], 3],
    ["held at the start", 1, -5, [0, 1, 2, 3], 0],
    ["hidden cursor, forward lands on the next visible row", 2, 1, [0, 5, 6], 5],
    ["hidden cursor, backward from the next visible row", 2, -1, [0, 5, 6], 0],
    ["hidden cursor after every visible row", 9, -1, [0, 5, 6], 5],
    ["nothing visible", 3, 1, [], 0],
  ])("moveOverVisibleRows: %s", (_n, cursor, delta, visible, out) => {
    expect(moveOverVisibleRows(cursor, delta, visible)).toBe(out);
  });

  it("finds change blocks without wrapping", () => {
    expect(rows.map(isChangeRow)).toEqual([false, false, true, true, false, false, true, false, false]);
    const starts = changeBlockStarts(rows);
    expect(starts).toEqual([2, 6]);
    expect(nextChangeStart(0, starts)).toBe(2);
    expect(nextChangeStart(2, starts)).toBe(6);
    expect(nextChangeStart(6, starts)).toBeUndefined();
    expect(prevChangeStart(6, starts)).toBe(2);
    expect(prevChangeStart(2, starts)).toBeUndefined();
    expect(changeBlockStarts([line("del"), line("add")])).toEqual([0]);
    const split: ViewRow = { kind: "split", left: null, right: { kind: "add", oldNo: null, newNo: 1, content: "x" } };
    expect(isChangeRow(split)).toBe(true);
  });

  it.each([
    ["from inside a block to the row after it", 2, 1, 4],
    ["from after a block to the next block", 4, 1, 6],
    ["from the last block to the row after it", 6, 1, 7],
    ["from after the last block to the end", 7, 1, 8],
    ["backward to the start of the block", 4, -1, 2],
    ["backward past the first block", 2, -1, 0],
  ])("paragraph: %s", (_n, cursor, dir, out) => {
    expect(paragraphTarget(cursor, dir as 1 | -1, rows)).toBe(out);
  });

  it("searches case-insensitively, never for blank queries, and steps with wrapping", () => {
    expect(findMatchingRows(rows, "   ")).toEqual([]);
    expect(findMatchingRows(rows, " FOO ")).toEqual([8]);
    expect(findMatchingRows(rows, "hunk")).toEqual([0, 5]);
    const split: ViewRow = { kind: "split", left: null, right: { kind: "add", oldNo: null, newNo: 1, content: "needle" } };
    expect(findMatchingRows([split], "needle")).toEqual([0]);
    expect(stepMatch([2, 5, 8], 5, 1)).toBe(8);
    expect(stepMatch([2, 5, 8], 8, 1)).toBe(2);
    expect(stepMatch([2, 5, 8], 2, -1)).toBe(8);
    expect(stepMatch([2, 5, 8], 6, -1)).toBe(5);
    expect(stepMatch([], 0, 1)).toBeUndefined();
  });

  it("scans the rows once per query: asking again for the same rows and query reads no row", () => {
    const rows = [line("context", "alpha"), line("add", "beta"), line("del", "alphabet")];
    let reads = 0;
    const counted = new Proxy(rows, {
      get(target, key, receiver) {
        if (typeof key === "string" && /^\d+$/.test(key)) reads++;
        return Reflect.get(target, key, receiver);
      },
    });
    const first = findMatchingRows(counted, "alpha");
    expect(first).toEqual([0, 2]);
    expect(reads).toBe(3);
    // n, N and the view ask again: the same list, nothing read.
    for (let i = 0; i < 5; i++) expect(findMatchingRows(counted, " ALPHA ")).toBe(first);
    expect(reads).toBe(3);
    // Another query, or new rows after a reload, is scanned anew.
    expect(findMatchingRows(counted, "beta")).toEqual([1]);
    expect(reads).toBe(6);
    expect(findMatchingRows([...rows], "alpha")).toEqual([0, 2]);
  });

  it.each([
    [["a", "b", "c"], null, 1, "a"],
    [["a", "b", "c"], null, -1, "c"],
    [["a", "b", "c"], "gone", -1, "a"],
    [["a", "b", "c"], "b", 1, "c"],
    [["a", "b", "c"], "c", 1, "c"],
    [["a", "b", "c"], "a", -1, "a"],
    [[], "a", 1, undefined],
  ])("stepFile(%j, %s, %i)", (paths, current, dir, out) => {
    expect(stepFile(paths as string[], current as string | null, dir as 1 | -1)).toBe(out);
  });
});
