import { readdirSync, readFileSync } from "node:fs";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { afterEach, describe, expect, it, vi } from "vitest";
import { diffModel, fileDiff } from "../testing/diffModels";
import { cut, lazyAnswer, plainAnswer } from "../testing/wireAnswers";
import { readAnswer, reuseUnchanged } from "./diffWire";
import type { DiffModel, FileDiff } from "./types";

interface Envelope {
  ok: boolean;
  value: DiffModel;
  error?: string;
}
const read = (text: string, size = Infinity) => readAnswer(cut(text, size)) as Envelope;
const SIZES = [1, 3, 64, Infinity];

// Texts that look like the lazy layout's own marks, escapes, text beyond
// ASCII and a file without hunks.
const tricky = (): DiffModel =>
  diffModel([
    fileDiff('a "hunks":[.ts', 'x = {"hunks":[1]} \\" ] } [ {'),
    fileDiff("b\u00e9", "Gr\u00f6\u00dfe \u{1f600} \\ \ud800"),
    fileDiff("c", "b", { hunks: [] }),
  ]);

afterEach(() => vi.restoreAllMocks());

describe("reading an answer", () => {
  const forms: [string, (v: DiffModel) => string][] = [
    ["a plain answer", plainAnswer],
    ["a lazy answer", lazyAnswer],
  ];
  it.each(forms.flatMap(([name, write]) => SIZES.map((size) => [name, size, write] as const)))("reads %s in parts of %s", (_name, size, write) => {
    expect(read(write(tricky()), size)).toEqual({ ok: true, value: tricky() });
  });

  it("reads a refusal, and leaves a lazy answer without files as it is", () => {
    expect(read(JSON.stringify({ ok: false, error: "no such revision" }), 4)).toEqual({ ok: false, error: "no such revision" });
    expect(read(`#lazy ${"0".repeat(12)}\n{"ok":true,"value":[1,2]}`, 5)).toEqual({ ok: true, value: [1, 2] });
  });

  it("parses a file's lists when they are first read, and once", () => {
    // b's lists are cut short: reading the answer does not touch them.
    const lists = "[]" + '[{"header"';
    const envelope = '{"ok":true,"value":{"files":[{"path":"a","hunks":[0,2]},{"path":"b","hunks":[2,12]}]}}';
    const { value } = read(`#lazy ${String(lists.length).padStart(12, "0")}\n${lists}${envelope}`, 7);
    expect(value.files[0].hunks).toBe(value.files[0].hunks);
    expect(value.files[0].hunks).toEqual([]);
    expect(() => value.files[1].hunks).toThrow(SyntaxError);
  });

  it.each([
    ["a header without its number", "#lazy x\n[]{}"],
    ["a header without its line break", `#lazy ${"0".repeat(40)}`],
    ["an envelope beyond the end", `#lazy ${"9".repeat(12)}\n{}`],
    ["lists beyond the lists", `#lazy ${"0".repeat(11)}2\n[]{"ok":true,"value":{"files":[{"hunks":[0,3]}]}}`],
    ["lists that end before they start", `#lazy ${"0".repeat(11)}2\n[]{"ok":true,"value":{"files":[{"hunks":[2,0]}]}}`],
  ])("refuses %s", (_what, text) => {
    expect(() => read(text, 3)).toThrow();
  });

  it("lets a lazy file's lists be replaced, and then compares by the new ones", () => {
    const kept = read(lazyAnswer(diffModel([fileDiff("a")]))).value;
    kept.files[0].hunks = [];
    expect(kept.files[0].hunks).toEqual([]);
    const next = diffModel([fileDiff("a", "b", { hunks: [] })]);
    expect(reuseUnchanged(kept, next)).toBe(kept);
    const again = read(lazyAnswer(diffModel([fileDiff("a")]))).value;
    expect(reuseUnchanged(kept, again).files[0]).toBe(again.files[0]);
  });
});

describe("a reload keeps the files that did not change", () => {
  // Every way a diff reaches the store: parsed (the in-page back end), as
  // plain JSON, or lazy, each cut into small parts.
  const forms: [string, (m: DiffModel) => DiffModel][] = [
    ["parsed", (m) => structuredClone(m)],
    ["plain", (m) => read(plainAnswer(m), 5).value],
    ["lazy", (m) => read(lazyAnswer(m), 5).value],
  ];
  const changes: [string, Partial<FileDiff> | ((f: FileDiff) => void)][] = [
    ["status", { status: "added" }],
    ["old path", { oldPath: "src/old.ts" }],
    ["language", { lang: "js" }],
    ["binary flag", { binary: true }],
    ["counts", { adds: 2 }],
    ["a field of its own no file had before", { review: "new" } as Partial<FileDiff>],
    ["a hunk header", (f) => (f.hunks[0].header = "@@ -1,2 +1,3 @@")],
    ["a hunk start", (f) => (f.hunks[0].newStart = 4)],
    ["a line number", (f) => (f.hunks[0].lines[0].newNo = 7)],
    ["a line kind", (f) => (f.hunks[0].lines[0].kind = "add")],
    ["a line's content", (f) => (f.hunks[0].lines[2].content = "c")],
    ["an emphasis span", (f) => (f.hunks[0].lines[2].emphasis = [{ start: 0, end: 2 }])],
    ["a line's emphasis", (f) => delete f.hunks[0].lines[1].emphasis],
    ["a field of its own no line had before", (f) => Object.assign(f.hunks[0].lines[0], { folded: true })],
    ["its line count", (f) => f.hunks[0].lines.push({ kind: "context", oldNo: 3, newNo: 3, content: "z" })],
    ["its hunks", { hunks: [] }],
  ];
  const cases = forms.flatMap(([form, arrive]) => changes.map(([what, change]) => [form, what, arrive, change] as const));

  it.each(cases)("%s: a file differing in %s is taken from the new answer", (_form, _what, arrive, change) => {
    const changed = typeof change === "function" ? fileDiff("b.ts") : fileDiff("b.ts", "b", change);
    if (typeof change === "function") change(changed);
    const previous = arrive(diffModel([fileDiff("a.ts"), fileDiff("b.ts")]));
    const next = arrive(diffModel([fileDiff("a.ts"), changed]));
    const reused = reuseUnchanged(previous, next);
    expect(reused.files[0]).toBe(previous.files[0]);
    expect(reused.files[1]).toBe(next.files[1]);
  });

  it.each(forms)("%s: keeps the new order and totals, the earlier diff when nothing changed, and nothing without one", (_form, arrive) => {
    const previous = arrive(diffModel([fileDiff("a.ts"), fileDiff("b.ts")]));
    expect(reuseUnchanged(previous, arrive(diffModel([fileDiff("a.ts"), fileDiff("b.ts")])))).toBe(previous);
    const swapped = reuseUnchanged(previous, arrive(diffModel([fileDiff("b.ts"), fileDiff("a.ts")])));
    expect(swapped).not.toBe(previous);
    expect(swapped.files[0]).toBe(previous.files[1]);
    expect(swapped.files[1]).toBe(previous.files[0]);
    const fewer = reuseUnchanged(previous, arrive({ ...diffModel([fileDiff("a.ts")]), totalAdds: 9 }));
    expect(fewer.totalAdds).toBe(9);
    expect(fewer.files[0]).toBe(previous.files[0]);
    const more = reuseUnchanged(previous, arrive({ ...diffModel([fileDiff("a.ts"), fileDiff("b.ts")]), note: "x" } as DiffModel));
    expect(more).not.toBe(previous);
    expect(more.files).toEqual([previous.files[0], previous.files[1]]);
    const fresh = arrive(diffModel([fileDiff("a.ts")]));
    expect(reuseUnchanged(null, fresh)).toBe(fresh);
  });

  it("compares lazy files by their texts, parsing no list", () => {
    const paths = ["a", "b", "c"];
    const previous = read(lazyAnswer(diffModel(paths.map((p) => fileDiff(p)))), 9).value;
    const next = read(lazyAnswer(diffModel(paths.map((p) => fileDiff(p, p === "b" ? "changed" : "b")))), 9).value;
    const parse = vi.spyOn(JSON, "parse");
    const reused = reuseUnchanged(previous, next);
    expect(parse).not.toHaveBeenCalled();
    expect(reused.files.map((f, i) => f === previous.files[i])).toEqual([true, false, true]);
  });

  it("lets go of the earlier answer once a kept file takes on the newer one's text", () => {
    setFlagsFromString("--expose-gc");
    const gc = runInNewContext("gc") as () => void;
    const heap = () => {
      gc();
      return process.memoryUsage().heapUsed;
    };
    // The earlier answer holds a large file that the next one no longer has.
    const large = fileDiff("large", "y".repeat(32 << 20));
    // Made flat now, or the flat copy would count as the answer's.
    JSON.stringify(large);
    const next = read(lazyAnswer(diffModel([fileDiff("a")]))).value;
    const before = heap();
    // The earlier answer lives only while this runs; its file a is kept.
    const reload = () => {
      const previous = read(lazyAnswer(diffModel([fileDiff("a"), large]))).value;
      const reused = reuseUnchanged(previous, next);
      expect(reused.files[0]).toBe(previous.files[0]);
      return reused.files[0];
    };
    const kept = reload();
    expect(heap() - before).toBeLessThan(8 << 20);
    expect(kept.hunks).toEqual(fileDiff("a").hunks);
  });
});

describe("the engine's answers as the page receives them", () => {
  const WIRE = new URL("../../../core/testdata/wire/", import.meta.url);
  const golden = (name: string, kind: "json" | "page") => readFileSync(new URL(`${name}.${kind}`, WIRE), "utf8");
  const names = readdirSync(WIRE)
    .filter((f) => f.endsWith(".page"))
    .map((f) => f.slice(0, -".page".length));
  const CUTS = [1, 5, 200, Infinity];

  it.each(names.flatMap((name) => CUTS.map((size) => [name, size] as const)))("%s in parts of %s reads as the engine's value", (name, size) => {
    const answer = read(golden(name, "page"), size);
    expect(answer.ok).toBe(true);
    // Written again, it is the engine's own text: every field, in its order.
    expect(JSON.stringify(answer.value)).toBe(golden(name, "json"));
  });

  it.each(CUTS)("a reload in parts of %s keeps the file that did not change and takes the one that did", (size) => {
    const a = read(golden("reload-a", "page"), size).value;
    expect(reuseUnchanged(a, read(golden("reload-a", "page"), size).value)).toBe(a);
    const b = read(golden("reload-b", "page"), size).value;
    const shown = reuseUnchanged(a, b);
    expect(shown.files.map((f) => f.path)).toEqual(["edit.txt", "keep.txt"]);
    expect(shown.files[0]).toBe(b.files[0]);
    expect(shown.files[1]).toBe(a.files[1]);
    expect(JSON.stringify(shown)).toBe(golden("reload-b", "json"));
  });
});
