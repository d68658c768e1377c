import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DiffLine, Hunk } from "../../backend/types";
import { installInProcessWorker, type InProcessWorkers } from "../../testing/inProcessWorker";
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

describe("with the highlighter worker", () => {
  let workers: InProcessWorkers;
  let hl: typeof import("../../highlight/highlighter");
  let side: typeof import("./sideHighlights");
  beforeEach(async () => {
    vi.resetModules();
    workers = installInProcessWorker();
    hl = await import("../../highlight/highlighter");
    side = await import("./sideHighlights");
  });
  afterEach(() => vi.unstubAllGlobals());

  const requests = () => workers.requests.filter((r) => r.type === "tokenize").length;
  async function until<T>(probe: () => T | undefined, what: string): Promise<T> {
    for (const end = Date.now() + 60_000; ; await new Promise((r) => setTimeout(r, 10))) {
      const value = probe();
      if (value !== undefined) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    }
  }

  it("colours only the blocks of the lines read, and another block's arrival leaves their tokens as they were", { timeout: 90_000 }, async () => {
    await hl.ensureHighlightAssets("tokyo-night", "ts");
    const hunks = Array.from({ length: 5000 }, (_, h) => hunkOf(line("del", `const v${h} = ${h};`), line("add", `const v${h} = ${h + 1};`)));
    const sideOf = (l: DiffLine) => (l.kind === "del" ? "old" : "new");
    const tokensOf = (lines: DiffLine[]) => {
      const highlights = side.sideHighlights("tokyo-night", "ts", hunks);
      return lines.map((l) => highlights[sideOf(l)].get(l));
    };
    // A view that draws nothing of the file (a collapsed one) asks for nothing.
    side.sideHighlights("tokyo-night", "ts", hunks);
    expect(requests()).toBe(0);

    // A view that draws the first ten hunks asks for their twenty blocks.
    const drawn = hunks.slice(0, 10).flatMap((h) => h.lines);
    const before = await until(() => {
      const tokens = tokensOf(drawn);
      return tokens.every(Boolean) ? tokens : undefined;
    }, "the drawn lines' colours");
    expect(requests()).toBe(20);
    expect(before[1]?.map((t) => t.text).join("")).toBe("const v0 = 1;");

    // Another block lands; the drawn lines keep the very same token arrays, so their rows skip a redraw.
    const other = hunks[20].lines[1];
    await until(() => tokensOf([other])[0], "the other block's colours");
    tokensOf(drawn).forEach((tokens, i) => expect(tokens).toBe(before[i]));
    expect(requests()).toBe(21);
  });
});
