import { describe, expect, it } from "vitest";
import type { DiffLine, Hunk } from "../../backend/types";
import { sideBlocks, sideHighlights } from "./sideHighlights";

const line = (kind: DiffLine["kind"], content: string): DiffLine => ({ kind, oldNo: kind === "add" ? null : 1, newNo: kind === "del" ? null : 1, content });
const hunkOf = (...lines: DiffLine[]): Hunk => ({ header: "@@", oldStart: 1, oldLines: 0, newStart: 1, newLines: 0, lines });

describe("side blocks", () => {
  const a = line("context", "a");
  const b = line("del", "b");
  const c = line("add", "c");
  const d = line("context", "d");
  const e = line("add", "e");
  const hunks = [hunkOf(a, b, c, d), hunkOf(e)];
  const sides = sideBlocks(hunks);

  it("colours each hunk's old side (context and deleted) and new side (context and added) as blocks", () => {
    expect(sides.blocks).toEqual([["a", "b", "d"], ["a", "c", "d"], [], ["e"]]);
  });

  it.each<[string, DiffLine, [number, number] | undefined, [number, number] | undefined]>([
    ["a context line stands on both sides", a, [0, 0], [1, 0]],
    ["a deleted line only on the old side", b, [0, 1], undefined],
    ["an added line only on the new side", c, undefined, [1, 1]],
    ["a later context line keeps its place on each side", d, [0, 2], [1, 2]],
    ["a second hunk has blocks of its own", e, undefined, [3, 0]],
  ])("%s", (_, l, oldAt, newAt) => {
    expect(sides.oldAt.get(l)).toEqual(oldAt);
    expect(sides.newAt.get(l)).toEqual(newAt);
  });

  it("gives the same arrays for the same hunks, so the highlighter's caches are hit", () => {
    expect(sideBlocks(hunks)).toBe(sides);
  });

  it("has no tokens before the highlighter is ready", () => {
    const highlights = sideHighlights("tokyo-night", "ts", hunks);
    expect([highlights.old.get(a), highlights.new.get(c)]).toEqual([undefined, undefined]);
  });
});
