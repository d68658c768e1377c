import { createHighlighterCore } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import { afterEach, describe, expect, it, vi } from "vitest";
import { highlightLanguages } from "./languages";
import { isHighlightReady, normalizeLang, resolveHighlightTheme, tokenizeBlock, tokenizeLine } from "./highlighter";
import { tokenizeSliced } from "./tokenizeSliced";
import { ChunkEncoder, TokenBlock } from "./tokenWire";

afterEach(() => vi.restoreAllMocks());

describe("language keys", () => {
  it("maps 82 keys to grammars", () => {
    expect(Object.keys(highlightLanguages)).toHaveLength(82);
    const renamed = Object.entries(highlightLanguages).filter(([key, l]) => key !== l.shiki);
    expect(Object.fromEntries(renamed.map(([k, l]) => [k, l.shiki]))).toEqual({
      ts: "typescript",
      js: "javascript",
      shell: "shellscript",
      starlark: "python",
      objectivec: "objective-c",
      objectivecpp: "objective-cpp",
    });
  });

  it.each([
    ["TS", "ts"],
    ["starlark", "starlark"],
    ["mjs", undefined],
    ["", undefined],
    [null, undefined],
    ["constructor", undefined],
  ])("normalizeLang(%j)", (lang, key) => expect(normalizeLang(lang)).toBe(key));

  it("starlark shares the python grammar", () => {
    expect(highlightLanguages.starlark.shiki).toBe(highlightLanguages.python.shiki);
  });
});

describe("theme names", () => {
  it("resolves imported, built-in and unknown names", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(resolveHighlightTheme("nvim:kanagawa")).toBe("nvim-kanagawa");
    expect(resolveHighlightTheme("gruvbox-dark-medium")).toBe("gruvbox-dark-medium");
    expect(resolveHighlightTheme("gruvbox-dark")).toBe("tokyo-night");
    expect(resolveHighlightTheme("gruvbox-dark")).toBe("tokyo-night");
    expect(warn.mock.calls).toEqual([
      ['[highlighter] unknown shiki theme "gruvbox-dark"; falling back to tokyo-night'],
      ['[highlighter] unknown shiki theme "gruvbox-dark"; falling back to tokyo-night'],
    ]);
  });

  it("nothing is ready and nothing tokenizes before the highlighter exists", () => {
    expect(isHighlightReady("tokyo-night", "ts")).toBe(false);
    expect(tokenizeLine("tokyo-night", "ts", "const a = 1;")).toBeUndefined();
    expect(tokenizeBlock("tokyo-night", "ts", ["const a = 1;"])).toBeUndefined();
  });
});

describe("sliced tokenizing", () => {
  it("gives exactly the tokens of the whole block, carrying state across slices", async () => {
    const hl = await createHighlighterCore({ themes: [], langs: [], engine: createOnigurumaEngine(import("shiki/wasm")) });
    await hl.loadTheme((await import("@shikijs/themes/tokyo-night")).default);
    await hl.loadLanguage((await highlightLanguages.ts.load()).default);
    const lines: string[] = [];
    for (let i = 0; i < 400; i++) {
      lines.push(i % 50 === 10 ? "/* a comment that" : i % 50 === 11 ? "   spans lines */ const x = `tpl" : i % 50 === 12 ? "still template ${i}` + 1;" : `export const v${i} = "s${i}"; // n`);
    }
    lines.push("x".repeat(2500));
    // The first use compiles the grammar's patterns; that time must not count
    // against the per-line time limit of either run.
    hl.codeToTokensBase(lines.slice(0, 60).join("\n"), { lang: "typescript", theme: "tokyo-night" });
    const whole = hl.codeToTokensBase(lines.join("\n"), { lang: "typescript", theme: "tokyo-night", tokenizeMaxLineLength: 2001 });
    const seen: number[] = [];
    const { lines: sliced } = await tokenizeSliced(hl, "tokyo-night", "typescript", lines, (t) => seen.push(t.length));
    expect(seen.length).toBeGreaterThan(1);
    expect(seen.reduce((a, b) => a + b, 0)).toBe(lines.length);
    expect(sliced).toEqual(whole.map((l) => l.map((t) => (t.color ? { text: t.content, color: t.color } : { text: t.content }))));
    // Sent in chunks the way the worker sends them, the page reads the same tokens.
    const encoder = new ChunkEncoder();
    const received = new TokenBlock();
    for (let i = 0; i < sliced.length; i += 250) received.push(encoder.encode(sliced.slice(i, i + 250)));
    expect(Array.from({ length: received.length }, (_, i) => received.line(i))).toEqual(sliced);
    // The over-long line is one plain token.
    expect(sliced.at(-1)).toEqual([{ text: "x".repeat(2500) }]);
    // A comment line inside the block is coloured as a comment, not as code.
    const commentColor = sliced[11][0].color;
    expect(commentColor).toBe(sliced[10][0].color);
    expect(commentColor).not.toBe(sliced[0][0].color);
  });
});
