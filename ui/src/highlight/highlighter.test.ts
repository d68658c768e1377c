import { createHighlighterCore } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TextMateTheme } from "../backend/types";
import { installInProcessWorker, type InProcessWorkers } from "../testing/inProcessWorker";
import { highlightLanguages } from "./languages";
import { isHighlightReady, normalizeLang, resolveHighlightTheme, tokenizeBlock, tokenizeLine } from "./highlighter";
import { toCodeTokens, tokenizeSliced } from "./tokenizeSliced";
import type { CodeToken } from "./splitEmphasis";
import { ChunkEncoder, TokenBlock } from "./tokenWire";

type CodeTokens = CodeToken[];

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
  // Compiling the grammar and tokenizing hundreds of lines takes seconds on a busy machine.
  it("gives exactly the tokens of the whole block, carrying state across slices", { timeout: 30_000 }, async () => {
    const hl = await createHighlighterCore({ themes: [], langs: [], engine: createOnigurumaEngine(import("shiki/wasm")) });
    await hl.loadTheme((await import("@shikijs/themes/tokyo-night")).default);
    await hl.loadLanguage((await highlightLanguages.ts.load()).default);
    const lines: string[] = [];
    for (let i = 0; i < 400; i++) {
      lines.push(
        i % 50 === 10
          ? "/* a comment that"
          : i % 50 === 11
            ? "   spans lines */ const x = `tpl"
            : i % 50 === 12
              ? "still template ${i}` + 1;"
              : `export const v${i} = "s${i}"; // n`,
      );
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
    expect(sliced).toEqual(whole.map(toCodeTokens));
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

async function until<T>(probe: () => T | undefined, what: string, ms = 20_000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

describe("with the highlighter worker", () => {
  let workers: InProcessWorkers;
  let hl: typeof import("./highlighter");
  beforeEach(async () => {
    vi.resetModules();
    workers = installInProcessWorker();
    hl = await import("./highlighter");
  });
  afterEach(async () => {
    // A grown worker is ended and replaced once idle; let that happen under this
    // test's workers, not the next test's.
    const lines = workers.requests.reduce((n, r) => n + (r.type === "tokenize" ? r.text.split("\n").length : 0), 0);
    if (lines >= hl.RECYCLE_AFTER_LINES) await new Promise((r) => setTimeout(r, hl.RECYCLE_IDLE_MS + 200));
    vi.unstubAllGlobals();
  });

  const tokenizeRequests = () => workers.requests.filter((r) => r.type === "tokenize").length;
  const block = ["const a = 1;", "/* two", "lines */"];

  it("does not ask again for a block or line that failed until a theme or grammar loads", { timeout: 30_000 }, async () => {
    // The worker fails every tokenize, as with a grammar it does not know.
    workers.rewrite = (r) => (r.type === "tokenize" ? { ...r, grammar: "no-such-grammar" } : r);
    await hl.ensureHighlightAssets("tokyo-night", "ts");
    // A view asks again each time the highlighter tells it something finished.
    let answers = 0;
    hl.subscribeHighlight(() => {
      answers++;
      hl.tokenizeBlock("tokyo-night", "ts", block);
      hl.tokenizeLine("tokyo-night", "ts", "let b = 2;");
    });
    expect(hl.tokenizeBlock("tokyo-night", "ts", block)).toBeUndefined();
    expect(hl.tokenizeLine("tokyo-night", "ts", "let b = 2;")).toBeUndefined();
    await until(() => (answers >= 2 ? true : undefined), "both failures");
    await new Promise((r) => setTimeout(r, 200));
    expect(tokenizeRequests()).toBe(2);
    expect(hl.tokenizeBlock("tokyo-night", "ts", block)).toBeUndefined();
    expect(tokenizeRequests()).toBe(2);

    // Loading another grammar lets them be asked for once more, and now they succeed.
    workers.rewrite = (r) => r;
    await hl.ensureHighlightAssets("tokyo-night", "python");
    const tokens = await until(() => hl.tokenizeBlock("tokyo-night", "ts", block), "the block's tokens");
    expect(
      tokens
        .line(2)
        ?.map((t) => t.text)
        .join(""),
    ).toBe("lines */");
    await until(() => hl.tokenizeLine("tokyo-night", "ts", "let b = 2;"), "the line's tokens");
    expect(tokenizeRequests()).toBe(4);
  });

  it("settles on a file of 5,000 one-line hunks: every block asked for once, and none dropped while shown", { timeout: 120_000 }, async () => {
    await hl.ensureHighlightAssets("tokyo-night", "ts");
    // Each hunk's old side and new side, as a view holds them while the file is shown.
    const blocks = Array.from({ length: 5000 }, (_, h) => [[`const v${h} = ${h};`], [`const v${h} = ${h + 1};`]]).flat();
    // The view asks for every block when it draws, and draws again (at most
    // once a turn, as React batches) whenever colours arrive.
    let draws = 0;
    let missing = blocks.length;
    let queued = false;
    const draw = () => {
      queued = false;
      draws++;
      missing = blocks.filter((lines) => !hl.tokenizeBlock("tokyo-night", "ts", lines)).length;
    };
    hl.subscribeHighlight(() => {
      if (!queued) setTimeout(draw, 5);
      queued = true;
    });
    draw();
    await until(() => (missing === 0 ? true : undefined), "every block coloured", 100_000);
    const asked = tokenizeRequests();
    await new Promise((r) => setTimeout(r, 300));
    draw();
    expect(missing).toBe(0);
    expect(asked).toBe(blocks.length);
    expect(tokenizeRequests()).toBe(asked);
    expect(draws).toBeLessThan(asked);
    // The same objects at every draw: tokens are made once per line.
    const first = hl.tokenizeBlock("tokyo-night", "ts", blocks[0])!;
    expect(first.line(0)).toBe(first.line(0));
    expect(
      first
        .line(0)
        ?.map((t) => t.text)
        .join(""),
    ).toBe("const v0 = 0;");
  });

  it("keeps a bounded number of timing entries however many blocks it colours", { timeout: 60_000 }, async () => {
    await hl.ensureHighlightAssets("tokyo-night", "ts");
    performance.clearMeasures("tavro:tokenize-block");
    const measures = () => performance.getEntriesByName("tavro:tokenize-block", "measure");
    for (let b = 0; b < hl.MAX_BLOCK_MEASURES + 50; b++) {
      await until(() => hl.tokenizeBlock("tokyo-night", "ts", [`const a${b} = 1;`, `const b${b} = 2;`]), "a block's tokens");
    }
    expect(measures().length).toBeLessThanOrEqual(hl.MAX_BLOCK_MEASURES);
    // The latest block's timing is still there to be read.
    expect((measures().at(-1) as PerformanceMeasure | undefined)?.detail).toMatchObject({ lines: 2 });
  });

  describe("the caches hold at most their bytes", () => {
    // A reload gives the same texts in new arrays: only the cache can answer them.
    const again = (lines: string[]) => [...lines];
    const colour = (lines: string[]) => until(() => hl.tokenizeBlock("tokyo-night", null, lines), "a block's tokens", 60_000);

    it("blocks: whole files' worth stay under the budget, the least recently used go first", { timeout: 120_000 }, async () => {
      await hl.ensureHighlightAssets("tokyo-night", null);
      // Each about 2 MB as the page holds it; forty of them are far over the budget.
      const files = Array.from({ length: 40 }, (_, f) => Array.from({ length: 2_000 }, (_, n) => `file ${f} line ${n} `.padEnd(400, "x")));
      for (const lines of files) {
        await colour(lines);
        // The first file is shown again and again, as a reader goes back to it.
        expect(hl.tokenizeBlock("tokyo-night", null, again(files[0]))).toBeDefined();
      }
      const sizes = hl.highlightCacheSizes().blocks;
      expect(sizes.bytes).toBeLessThanOrEqual(hl.BLOCK_CACHE_BYTES);
      expect(sizes.entries).toBeLessThan(files.length);
      const asked = tokenizeRequests();
      expect(hl.tokenizeBlock("tokyo-night", null, again(files[39]))).toBeDefined();
      expect(hl.tokenizeBlock("tokyo-night", null, again(files[1]))).toBeUndefined();
      await until(() => (tokenizeRequests() > asked ? true : undefined), "the dropped block asked for again");
      await new Promise((r) => setTimeout(r, 100));
      expect(tokenizeRequests()).toBe(asked + 1);
      // An array still shown keeps its tokens whatever the cache dropped.
      expect(hl.tokenizeBlock("tokyo-night", null, files[1])).toBeDefined();
    });

    it("lines: long lines stay under the budget", { timeout: 120_000 }, async () => {
      await hl.ensureHighlightAssets("tokyo-night", null);
      const lines = Array.from({ length: 150 }, (_, n) => `line ${n} `.padEnd(20_000, "y"));
      for (const text of lines) await until(() => hl.tokenizeLine("tokyo-night", null, text), "a line's tokens");
      const sizes = hl.highlightCacheSizes().lines;
      expect(sizes.bytes).toBeLessThanOrEqual(hl.LINE_CACHE_BYTES);
      expect(sizes.entries).toBeLessThan(lines.length);
      expect(hl.tokenizeLine("tokyo-night", null, lines[149])).toBeDefined();
      expect(hl.tokenizeLine("tokyo-night", null, lines[0])).toBeUndefined();
    });
  });

  describe("recycling the worker", () => {
    // Enough lines for a worker to be ended once idle, with a comment spanning lines.
    const big = Array.from({ length: 2_500 }, (_, i) =>
      i % 40 === 7 ? "/* open" : i % 40 === 8 ? "close */ let y = `t`;" : `export const v${i} = "s${i}"; // n`,
    );
    const idle = () => new Promise((r) => setTimeout(r, 1_500));
    const loadsOf = (from: number) => workers.requests.slice(from).map((r) => r.type);

    it("ends a worker that tokenized many lines once idle; the next one loads the same and colours alike", { timeout: 120_000 }, async () => {
      expect(big.length).toBeGreaterThan(hl.RECYCLE_AFTER_LINES);
      await hl.ensureHighlightAssets("tokyo-night", "python");
      await hl.ensureHighlightAssets("tokyo-night", "ts");
      const tokens = await until(() => hl.tokenizeBlock("tokyo-night", "ts", big), "the large block's tokens", 100_000);
      expect(workers.started).toBe(1);
      const before = workers.requests.length;
      await until(() => (workers.ended === 1 ? true : undefined), "the worker ended while idle");
      // Its successor starts at once, so the next file waits for no loads.
      expect(workers.started).toBe(2);

      // Lines of that block asked alone come from a new worker, with the same colours.
      for (const at of [0, 7, 20]) expect(await until(() => hl.tokenizeLine("tokyo-night", "ts", big[at]), `line ${at}`)).toEqual(tokens.line(at));
      expect(workers.started).toBe(2);
      expect(loadsOf(before)).toEqual(["init", "loadTheme", "loadLang", "loadLang", "tokenize", "tokenize", "tokenize"]);
      // Blocks already held keep their tokens: nothing is asked again for them.
      expect(hl.tokenizeBlock("tokyo-night", "ts", big)).toBe(tokens);

      // A worker that did little is kept.
      await idle();
      expect(workers.ended).toBe(1);
      await until(() => hl.tokenizeLine("tokyo-night", "ts", big[1]), "another line");
      expect(workers.started).toBe(2);
    });

    it("a request made as the worker ends is answered by the next one", { timeout: 120_000 }, async () => {
      await hl.ensureHighlightAssets("tokyo-night", "ts");
      await until(() => hl.tokenizeBlock("tokyo-night", "ts", big), "the large block's tokens", 100_000);
      let asked: CodeTokens | undefined | null = null;
      workers.onTerminate = () => (asked = hl.tokenizeLine("tokyo-night", "ts", "const during = 1;"));
      await until(() => (workers.ended === 1 ? true : undefined), "the worker ended while idle");
      expect(asked).toBeUndefined();
      const tokens = await until(() => hl.tokenizeLine("tokyo-night", "ts", "const during = 1;"), "the line asked during the ending");
      expect(tokens.map((t) => t.text).join("")).toBe("const during = 1;");
      expect(tokens[0].color).toBeDefined();
      expect(workers.started).toBe(2);
    });

    it("a new worker that fails to load settles its requests, and the one after serves them", { timeout: 120_000 }, async () => {
      await hl.ensureHighlightAssets("tokyo-night", "ts");
      await until(() => hl.tokenizeBlock("tokyo-night", "ts", big), "the large block's tokens", 100_000);
      // The next workers cannot load the grammar again.
      workers.rewrite = (r) => (r.type === "loadLang" ? { ...r, key: "no-such-grammar" } : r);
      await until(() => (workers.ended === 2 ? true : undefined), "the grown worker ended and its successor failed");
      let answers = 0;
      hl.subscribeHighlight(() => answers++);
      expect(hl.tokenizeLine("tokyo-night", "ts", "let late = 2;")).toBeUndefined();
      await until(() => (answers > 0 ? true : undefined), "the failed line settled");
      expect(hl.tokenizeLine("tokyo-night", "ts", "let late = 2;")).toBeUndefined();
      expect(workers.ended).toBe(3);

      // Once loads work again, a third worker answers.
      workers.rewrite = (r) => r;
      await hl.ensureHighlightAssets("tokyo-night", "python");
      const tokens = await until(() => hl.tokenizeLine("tokyo-night", "ts", "let late = 2;"), "the line from the third worker");
      expect(tokens[0]).toMatchObject({ text: "let " });
      expect(workers.started).toBe(4);
    });
  });

  it("knows an imported theme by its resolved name, whatever name its TextMate theme carries", { timeout: 30_000 }, async () => {
    const textmate: TextMateTheme = {
      name: "kanagawa-wave",
      type: "dark",
      colors: { "editor.foreground": "#dcd7ba", "editor.background": "#1f1f28" },
      settings: [{ settings: { foreground: "#dcd7ba" } }, { scope: ["keyword", "storage"], settings: { foreground: "#957fb8" } }],
    };
    hl.registerImportedHighlightTheme("nvim:kanagawa", textmate);
    await hl.ensureHighlightAssets("nvim:kanagawa", "ts");
    expect(workers.requests.find((r) => r.type === "loadTheme")).toMatchObject({ name: "nvim-kanagawa" });
    expect(hl.isHighlightReady("nvim:kanagawa", "ts")).toBe(true);
    const tokens = await until(() => hl.tokenizeLine("nvim:kanagawa", "ts", "const a = 1;"), "tokens in the imported theme");
    expect(tokens[0]).toEqual({ text: "const", color: "#957FB8" });
  });

  it("registering an imported name again with other colours recolours it; the same colours change nothing", { timeout: 30_000 }, async () => {
    const theme = (keyword: string): TextMateTheme => ({
      name: "scheme",
      type: "dark",
      colors: { "editor.foreground": "#dcd7ba", "editor.background": "#1f1f28" },
      settings: [{ settings: { foreground: "#dcd7ba" } }, { scope: ["keyword", "storage"], settings: { foreground: keyword } }],
    });
    const keywordColour = () => until(() => hl.tokenizeLine("nvim:scheme", "ts", "const a = 1;")?.[0].color, "the keyword's colour");
    hl.registerImportedHighlightTheme("nvim:scheme", theme("#957fb8"));
    await hl.ensureHighlightAssets("nvim:scheme", "ts");
    expect(await keywordColour()).toBe("#957FB8");

    let redraws = 0;
    hl.subscribeHighlight(() => redraws++);
    const loads = () => workers.requests.filter((r) => r.type === "loadTheme").length;
    hl.registerImportedHighlightTheme("nvim:scheme", theme("#957fb8"));
    expect(loads()).toBe(1);

    hl.registerImportedHighlightTheme("nvim:scheme", theme("#ff0000"));
    await until(() => (redraws > 0 ? true : undefined), "a redraw after the new colours load");
    expect(await keywordColour()).toBe("#FF0000");
    expect(loads()).toBe(2);
  });
});
