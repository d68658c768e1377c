import { describe, expect, it } from "vitest";
import type { DiffLine, FileDiff } from "../backend/types";
import { buildSplitRows, buildUnifiedRows, type ViewRow } from "./rows";

function fileOf(...hunks: string[][]): FileDiff {
  return {
    path: "f",
    oldPath: null,
    status: "modified",
    binary: false,
    lang: null,
    adds: 0,
    dels: 0,
    hunks: hunks.map((lines, i) => ({
      header: `@@ ${i} @@`,
      oldStart: 1,
      oldLines: 0,
      newStart: 1,
      newLines: 0,
      lines: lines.map((raw): DiffLine => ({
        kind: raw[0] === "-" ? "del" : raw[0] === "+" ? "add" : "context",
        oldNo: null,
        newNo: null,
        content: raw.slice(1),
      })),
    })),
  };
}

const show = (rows: ViewRow[]) =>
  rows.map((r) => (r.kind === "header" ? r.header : r.kind === "line" ? r.line.content : `${r.left?.content ?? "·"}|${r.right?.content ?? "·"}`));

describe("diff rows", () => {
  it("unified: a header then every line, per hunk", () => {
    expect(show(buildUnifiedRows(fileOf([" a", "-b", "+c"], ["+d"])))).toEqual(["@@ 0 @@", "a", "b", "c", "@@ 1 @@", "d"]);
  });

  it.each([
    ["three deletions then one addition", ["-a", "-b", "-c", "+x"], ["a|x", "b|·", "c|·"]],
    ["additions alone stand on the right", [" k", "+x", "+y"], ["k|k", "·|x", "·|y"]],
    ["more additions than deletions", ["-a", "+x", "+y", " k", "-b"], ["a|x", "·|y", "k|k", "b|·"]],
    ["an addition before a deletion does not pair", ["+x", "-a"], ["·|x", "a|·"]],
  ])("split: %s", (_name, lines, expected) => {
    expect(show(buildSplitRows(fileOf(lines))).slice(1)).toEqual(expected);
  });

  it("split: a context line is the same object on both sides", () => {
    const row = buildSplitRows(fileOf([" k"]))[1];
    expect(row.kind === "split" && row.left === row.right).toBe(true);
  });
});
