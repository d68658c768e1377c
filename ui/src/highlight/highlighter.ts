// The page's one syntax highlighter: grammars and themes load on first use,
// tokens are cached, and large blocks are tokenized in slices so the page
// never stalls.
import { createHighlighterCore, type HighlighterCore, type ThemedToken, type ThemeRegistration } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import wasmUrl from "shiki/onig.wasm?url";
import type { TextMateTheme } from "../backend/types";
import { builtinHighlightThemes } from "./highlightThemes";
import { highlightLanguages } from "./languages";
import type { CodeToken } from "./splitEmphasis";

/** Lines longer than this are drawn plain: tokenizing them costs more than it shows. */
export const MAX_TOKENIZED_LINE = 2000;
/** Blocks up to this size are tokenized at once; larger ones in slices. */
const SYNC_BLOCK_LINES = 150;
const SYNC_BLOCK_CHARS = 12_000;
/** Work per slice before the page gets the thread back. */
const SLICE_BUDGET_MS = 8;
const LINE_CACHE_MAX = 50_000;
const BLOCK_CACHE_MAX = 2_000;
const FALLBACK_THEME = "tokyo-night";

let highlighter: HighlighterCore | null = null;
let creating: Promise<HighlighterCore> | null = null;
const loadedThemes = new Set<string>();
const loadedLangs = new Set<string>();
const importedThemes = new Map<string, TextMateTheme>();
const lineCache = new Map<string, CodeToken[]>();
const blockCache = new Map<string, CodeToken[][]>();
const blockJobs = new Map<string, Promise<CodeToken[][] | undefined>>();
const listeners = new Set<() => void>();

export function normalizeLang(lang: string | null | undefined): string | undefined {
  if (!lang) return undefined;
  const key = lang.toLowerCase();
  return Object.hasOwn(highlightLanguages, key) ? key : undefined;
}

export function resolveHighlightTheme(name: string): string {
  if (name.startsWith("nvim:")) return "nvim-" + name.slice("nvim:".length);
  if (Object.hasOwn(builtinHighlightThemes, name)) return name;
  console.warn(`[highlighter] unknown shiki theme "${name}"; falling back to ${FALLBACK_THEME}`);
  return FALLBACK_THEME;
}

export function registerImportedHighlightTheme(name: string, theme: TextMateTheme): void {
  if (name.startsWith("nvim:")) importedThemes.set(name, theme);
}

export function getHighlighter(): Promise<HighlighterCore> {
  if (highlighter) return Promise.resolve(highlighter);
  if (!creating) {
    const started = performance.now();
    creating = createHighlighterCore({ themes: [], langs: [], engine: createOnigurumaEngine(fetch(wasmUrl)) }).then(
      (created) => {
        highlighter = created;
        performance.measure("tavro:highlighter-start", { start: started, end: performance.now() });
        return created;
      },
      (err) => {
        creating = null;
        throw err;
      },
    );
  }
  return creating;
}

export async function ensureHighlightAssets(themeName: string, lang: string | null | undefined): Promise<void> {
  const hl = await getHighlighter();
  const resolved = resolveHighlightTheme(themeName);
  if (!loadedThemes.has(resolved)) {
    if (themeName.startsWith("nvim:")) {
      const registered = importedThemes.get(themeName);
      if (registered) {
        await hl.loadTheme(registered as unknown as ThemeRegistration);
        loadedThemes.add(resolved);
      }
    } else {
      await hl.loadTheme((await builtinHighlightThemes[resolved]()).default);
      loadedThemes.add(resolved);
    }
  }
  const key = normalizeLang(lang);
  if (key) {
    const language = highlightLanguages[key];
    if (!loadedLangs.has(language.shiki)) {
      await hl.loadLanguage((await language.load()).default);
      loadedLangs.add(language.shiki);
    }
  }
}

export function isHighlightReady(themeName: string, lang: string | null | undefined): boolean {
  if (!highlighter || !loadedThemes.has(resolveHighlightTheme(themeName))) return false;
  const key = normalizeLang(lang);
  return key === undefined || loadedLangs.has(highlightLanguages[key].shiki);
}

/** Called whenever a sliced block finishes, so views can redraw with colours. */
export function subscribeHighlight(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function setBounded<V>(cache: Map<string, V>, key: string, value: V, max: number) {
  if (cache.size >= max) cache.delete(cache.keys().next().value as string);
  cache.set(key, value);
}

const toCodeTokens = (line: ThemedToken[]): CodeToken[] =>
  line.map((t) => (t.color ? { text: t.content, color: t.color } : { text: t.content }));

function shikiLang(lang: string | null | undefined): string {
  const key = normalizeLang(lang);
  return key ? highlightLanguages[key].shiki : "text";
}

export function tokenizeLine(themeName: string, lang: string | null | undefined, text: string): CodeToken[] | undefined {
  const resolved = resolveHighlightTheme(themeName);
  const key = `${resolved} ${normalizeLang(lang) ?? "txt"} ${text}`;
  const cached = lineCache.get(key);
  if (cached) return cached;
  if (!highlighter || !isHighlightReady(themeName, lang)) return undefined;
  try {
    const lines = highlighter.codeToTokensBase(text, { lang: shikiLang(lang), theme: resolved, tokenizeMaxLineLength: MAX_TOKENIZED_LINE + 1 });
    const tokens = lines.length > 0 ? toCodeTokens(lines[0]) : [];
    setBounded(lineCache, key, tokens, LINE_CACHE_MAX);
    return tokens;
  } catch {
    return undefined;
  }
}

function blockKey(resolved: string, lang: string | null | undefined, lines: string[]): string {
  return `${resolved}\0${normalizeLang(lang) ?? "txt"}\0${lines.join("\n")}`;
}

const yieldToPage = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

/** Tokenizes lines in slices that carry the grammar state from one slice to the next. */
export async function tokenizeSliced(hl: HighlighterCore, resolved: string, lang: string, lines: string[]): Promise<CodeToken[][]> {
  const started = performance.now();
  const out: CodeToken[][] = [];
  let state: ReturnType<HighlighterCore["getLastGrammarState"]> | undefined;
  let sliceLines = 32;
  let at = 0;
  while (at < lines.length) {
    const sliceStart = performance.now();
    const slice = lines.slice(at, at + sliceLines);
    const tokens = hl.codeToTokensBase(slice.join("\n"), {
      lang,
      theme: resolved,
      tokenizeMaxLineLength: MAX_TOKENIZED_LINE + 1,
      grammarState: state,
    });
    state = hl.getLastGrammarState(tokens);
    for (const line of tokens) out.push(toCodeTokens(line));
    at += slice.length;
    const spent = performance.now() - sliceStart;
    // Aim each slice at the budget, whatever this grammar costs per line.
    sliceLines = Math.max(4, Math.min(2000, Math.round((sliceLines * SLICE_BUDGET_MS) / Math.max(spent, 0.5))));
    if (at < lines.length) await yieldToPage();
  }
  performance.measure("tavro:tokenize-block", { start: started, end: performance.now(), detail: { lines: lines.length } });
  return out;
}

function startBlockJob(key: string, resolved: string, lang: string | null | undefined, lines: string[]): Promise<CodeToken[][] | undefined> {
  let job = blockJobs.get(key);
  if (!job) {
    job = tokenizeSliced(highlighter!, resolved, shikiLang(lang), lines).then(
      (tokens) => {
        setBounded(blockCache, key, tokens, BLOCK_CACHE_MAX);
        return tokens;
      },
      () => undefined,
    );
    job.finally(() => {
      blockJobs.delete(key);
      listeners.forEach((fn) => fn());
    });
    blockJobs.set(key, job);
  }
  return job;
}

/**
 * Tokens per line of a block tokenized as one text, so constructs spanning
 * lines keep their state. Large blocks come back undefined at first and are
 * tokenized in the background; subscribers hear when they are done.
 */
export function tokenizeBlock(themeName: string, lang: string | null | undefined, lines: string[]): CodeToken[][] | undefined {
  if (!highlighter || !isHighlightReady(themeName, lang)) return undefined;
  const resolved = resolveHighlightTheme(themeName);
  const key = blockKey(resolved, lang, lines);
  const cached = blockCache.get(key);
  if (cached) return cached;
  const chars = lines.reduce((n, l) => n + l.length, 0);
  if (lines.length > SYNC_BLOCK_LINES || chars > SYNC_BLOCK_CHARS) {
    void startBlockJob(key, resolved, lang, lines);
    return undefined;
  }
  try {
    const tokens = highlighter
      .codeToTokensBase(lines.join("\n"), { lang: shikiLang(lang), theme: resolved, tokenizeMaxLineLength: MAX_TOKENIZED_LINE + 1 })
      .map(toCodeTokens);
    setBounded(blockCache, key, tokens, BLOCK_CACHE_MAX);
    return tokens;
  } catch {
    return undefined;
  }
}

/** The block's tokens once they exist, loading assets and slicing as needed. */
export async function tokenizeBlockWhenReady(themeName: string, lang: string | null | undefined, lines: string[]): Promise<CodeToken[][] | undefined> {
  await ensureHighlightAssets(themeName, lang);
  const now = tokenizeBlock(themeName, lang, lines);
  if (now || !isHighlightReady(themeName, lang)) return now;
  const resolved = resolveHighlightTheme(themeName);
  const key = blockKey(resolved, lang, lines);
  return blockCache.get(key) ?? startBlockJob(key, resolved, lang, lines);
}
