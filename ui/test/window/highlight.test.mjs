// Syntax colours in the real window, on a repository the test makes.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { createHighlighterCore } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import { backToReview, openSettings } from "../journeys/settings.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const CPP_OLD = "#include <cstdio>\n\nint main() {\n  return 0;\n}\n";
const CPP_NEW = '#include <cstdio>\n\n/* entry point */\nint main() {\n  std::printf("hi %d\\n", 42);\n  return 0;\n}\n';
const TS_OLD = "export function add(a: number, b: number) {\n  return a + b;\n}\n";
const TS_NEW = 'import { log } from "./log";\n\n// adds two numbers\nexport function add(a: number, b: number) {\n  log(`adding ${a}`);\n  return a + b;\n}\n';

/** "#rrggbb" or "#rrggbbaa" as the browser computes it. */
function cssColour(hex) {
  const [r, g, b, a] = hex
    .slice(1)
    .match(/../g)
    .map((h) => parseInt(h, 16));
  return a === undefined || a === 255 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${+(a / 255).toFixed(2)})`;
}

/** The foreground that the TextMate theme gives comments, read from its rules. */
async function commentColour(theme) {
  const { default: t } = await import(`@shikijs/themes/${theme}`);
  const rules = (t.tokenColors ?? t.settings).filter((r) => [r.scope ?? []].flat().includes("comment") && r.settings.foreground);
  return cssColour(rules.at(-1).settings.foreground);
}

/** The file's lines as the TextMate theme colours them, tokenized outside the app. */
async function expectedLines(theme, lang, text) {
  const hl = await createHighlighterCore({
    themes: [(await import(`@shikijs/themes/${theme}`)).default],
    langs: [(await import(`@shikijs/langs/${lang}`)).default],
    engine: createOnigurumaEngine(import("shiki/wasm")),
  });
  // No time limit per line, as in the app: on a busy machine the default cuts a line short.
  const lines = hl.codeToTokensBase(text.replace(/\n$/, ""), { lang, theme, tokenizeTimeLimit: 0 });
  hl.dispose();
  return lines.map((tokens) => tokens.map((t) => ({ text: t.content, color: cssColour(t.color) })));
}

const lineText = (pieces) => pieces.map((p) => p.text).join("");

/**
 * What shows of a line's colours: its runs of same-coloured characters, blanks
 * left out ("chars colour" per run), since a blank's colour never shows and
 * the page may draw it with either neighbour.
 */
function colourRuns(pieces) {
  const runs = [];
  for (const p of pieces) {
    for (const ch of p.text) {
      if (/\s/.test(ch)) continue;
      if (runs.at(-1)?.color === p.color) runs.at(-1).chars += ch;
      else runs.push({ chars: ch, color: p.color });
    }
  }
  return runs.map((r) => `${r.chars} ${r.color}`);
}

/**
 * For each non-blank line of `want`, the distinct ways the page draws a line
 * of that text, so unified and split views compare alike.
 */
function drawnByText(lines, want) {
  const texts = new Set(want.map(lineText).filter((t) => t.trim() !== ""));
  const drawn = Object.fromEntries([...texts].map((t) => [t, new Set()]));
  for (const pieces of lines) {
    drawn[lineText(pieces)]?.add(JSON.stringify(colourRuns(pieces)));
  }
  return Object.fromEntries(Object.entries(drawn).map(([t, ways]) => [t, [...ways].map((w) => JSON.parse(w))]));
}

describe("syntax colours in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  before(async () => {
    repo = makeRepo({ "src/main.cpp": CPP_OLD, "web/add.ts": TS_OLD }, { "src/main.cpp": CPP_NEW, "web/add.ts": TS_NEW });
    j = await startJourney({ recent: [repo.dir] });
    await j.openRecent(repo.name);
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  async function assertColours(path, theme, lang, text, comment, shot) {
    await j.pickFile(path);
    const want = await expectedLines(theme, lang, text);
    assert.ok(new Set(want.flat().map((p) => p.color)).size >= 5, "the fixture shows several token kinds");
    await j.waitForRows(want.length);
    const expected = drawnByText(want, want);
    let got;
    // On a time-out the comparison below shows what differs.
    await j.driver
      .waitFor(async () => {
        got = await j.codeLines();
        return JSON.stringify(drawnByText(got, want)) === JSON.stringify(expected);
      }, `${path} in the colours of ${theme}`)
      .catch(() => {});
    await j.screenshot(shot);
    assert.deepEqual(drawnByText(got, want), expected);
    // The comment's words; its punctuation may have a rule of its own.
    const commentWords = got.find((pieces) => lineText(pieces) === comment).filter((p) => /[a-z]/i.test(p.text));
    assert.deepEqual([...new Set(commentWords.map((p) => p.color))], [await commentColour(theme)]);
  }

  it("colours a C++ file's lines with the active theme's token colours", async () => {
    await assertColours("src/main.cpp", "tokyo-night", "cpp", CPP_NEW, "/* entry point */", "highlight-cpp-tokyo-night");
  });

  it("after a theme change, colours a TypeScript file with the new theme", async () => {
    // Chosen on the settings screen, as a reader would.
    const app = windowApp(j);
    await openSettings(app);
    await j.click('[data-testid="settings-screen"] [data-theme-id="rose-pine"]');
    await j.driver.waitFor(() => j.driver.execute("return document.documentElement.dataset.theme === 'rose-pine'"), "Rosé Pine on the page");
    await backToReview(app);
    await assertColours("web/add.ts", "rose-pine", "typescript", TS_NEW, "// adds two numbers", "highlight-ts-rose-pine");
  });
});

describe("a highlighter that fails in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  before(async () => {
    repo = makeRepo({ "src/main.cpp": CPP_OLD }, { "src/main.cpp": CPP_NEW });
    j = await startJourney({ recent: [repo.dir] });
    // Count what the page asks its worker, and make every tokenize fail in the
    // worker by naming a grammar it never loaded. The page may have started
    // the worker already (it does once idle), so every worker's sending is wrapped.
    await j.driver.execute(`window.__tokenizeAsked = [];
      const send = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message, transfer) {
        if (message?.type === "tokenize") {
          window.__tokenizeAsked.push(performance.now());
          message = { ...message, grammar: "no-such-grammar" };
        }
        return send.call(this, message, transfer);
      };`);
    await j.openRecent(repo.name);
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  it("leaves the lines plain and does not ask again", async () => {
    await j.pickFile("src/main.cpp");
    const rows = await j.waitForRows(CPP_NEW.split("\n").length - 1);
    await j.driver.waitFor(() => j.driver.execute("return window.__tokenizeAsked.length > 0"), "a tokenize request");
    await j.sleep(500);
    const settled = await j.driver.execute("return window.__tokenizeAsked.length");
    await j.sleep(2000);
    const later = await j.driver.execute("return window.__tokenizeAsked.length");
    await j.screenshot("highlight-failed-plain");
    // One request per side of the one hunk, and none in the two seconds after.
    assert.ok(settled <= 2, `${settled} tokenize requests`);
    assert.equal(later, settled);
    const lines = await j.codeLines();
    assert.ok(lines.length >= rows);
    const drawn = new Set(lines.map(lineText));
    for (const line of CPP_NEW.split("\n").filter((t) => t !== "")) assert.ok(drawn.has(line), `${line} is drawn`);
    // Plain: no piece carries a token colour of its own (emphasis may still split a line).
    assert.equal(
      await j.driver.execute('return document.querySelectorAll(\'[data-code] > span[class*="tavro-tc"], [data-code] > span[style*="color"]\').length'),
      0,
    );
  });
});
