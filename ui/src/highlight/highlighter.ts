// The page's side of the one syntax highlighter. The highlighter runs in a
// worker; this side keeps what it has loaded, the token caches, and tells
// views when colours arrive. Until then lines are drawn plain.
import type { TextMateTheme } from "../backend/types";
import { builtinHighlightThemeNames, languageGrammarIds } from "./highlightCatalog";
import type { WorkerReply, WorkerRequest } from "./highlightProtocol";
import type { CodeToken } from "./splitEmphasis";
import { SizedCache, stringBytes, textDigest } from "./tokenCache";
import { TOKEN_BYTES, TokenBlock, type WireChunk } from "./tokenWire";

// What the caches keep for reuse across reloads and files; the blocks a shown
// diff needs are held by its line arrays besides (see `held`).
export const LINE_CACHE_BYTES = 4 * 2 ** 20;
export const BLOCK_CACHE_BYTES = 24 * 2 ** 20;
const FAILED_BYTES = 2 ** 20;
const FALLBACK_THEME = "tokyo-night";
const builtinNames = new Set<string>(builtinHighlightThemeNames);

/** The shared highlighter: a worker that owns the grammars and themes. */
export interface Highlighter {
  request(message: DistributiveOmit<WorkerRequest, "id">, onChunk?: (chunk: WireChunk) => void): Promise<Extract<WorkerReply, { type: "done" }>>;
}
type DistributiveOmit<T, K extends keyof T> = T extends unknown ? Omit<T, K> : never;

let highlighter: Highlighter | null = null;
let creating: Promise<Highlighter> | null = null;
const loadedThemes = new Set<string>();
const loadedLangs = new Set<string>();
// Each registration of an imported name with other colours is a new generation,
// loaded in the worker under a name of its own, so no token of the older colours is reused.
const importedThemes = new Map<string, { theme: TextMateTheme; generation: number }>();
const lineCache = new SizedCache<CodeToken[]>(LINE_CACHE_BYTES);
const blockCache = new SizedCache<TokenBlock>(BLOCK_CACHE_BYTES);
const jobs = new Map<string, Promise<TokenBlock | undefined>>();
// Keys whose tokenizing failed: asking again would fail the same way, and every
// answer re-renders the asker, so they wait for a theme or grammar to load anew.
const failed = new SizedCache<true>(FAILED_BYTES);
const listeners = new Set<() => void>();
const BLOCK_MEASURE = "tavro:tokenize-block";
export const MAX_BLOCK_MEASURES = 200;
let blockMeasures = 0;

export function normalizeLang(lang: string | null | undefined): string | undefined {
  if (!lang) return undefined;
  const key = lang.toLowerCase();
  return Object.hasOwn(languageGrammarIds, key) ? key : undefined;
}

export function resolveHighlightTheme(name: string): string {
  if (name.startsWith("nvim:")) {
    const generation = importedThemes.get(name)?.generation ?? 0;
    return "nvim-" + name.slice("nvim:".length) + (generation > 0 ? `~${generation}` : "");
  }
  if (builtinNames.has(name)) return name;
  console.warn(`[highlighter] unknown shiki theme "${name}"; falling back to ${FALLBACK_THEME}`);
  return FALLBACK_THEME;
}

/**
 * Registers an imported theme's colours under `name`. Registering the same
 * colours again changes nothing; other colours replace the theme, and when
 * the older ones were loaded the new ones load at once and views redraw.
 */
export function registerImportedHighlightTheme(name: string, theme: TextMateTheme): void {
  if (!name.startsWith("nvim:")) return;
  const known = importedThemes.get(name);
  if (known && (known.theme === theme || JSON.stringify(known.theme) === JSON.stringify(theme))) return;
  const wasLoaded = known !== undefined && loadedThemes.has(resolveHighlightTheme(name));
  importedThemes.set(name, { theme, generation: known ? known.generation + 1 : 0 });
  if (wasLoaded) {
    const redraw = () => listeners.forEach((fn) => fn());
    void ensureHighlightAssets(name, null).then(redraw, redraw);
  }
}

// A worker's memory (its heap, and the regex engine's wasm memory, which never
// shrinks) stays at the high mark of what it tokenized. After much work it is
// ended once idle and a new one started, which first repeats the loads in
// their order, so colours stay the same.
export const RECYCLE_AFTER_LINES = 2_000;
export const RECYCLE_IDLE_MS = 1_000;

type Call = { done(r: Extract<WorkerReply, { type: "done" }>): void; fail(e: string): void; chunk?(c: WireChunk): void };

interface Incarnation {
  worker: Worker;
  calls: Map<number, Call>;
  ready: Promise<void>;
  lines: number;
}

const linesOf = (text: string) => {
  let n = 1;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) n++;
  return n;
};

function startWorker(): Promise<Highlighter> {
  let nextId = 1;
  const loads: DistributiveOmit<WorkerRequest, "id">[] = [];
  let current: Incarnation | null = null;
  let busy = 0;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;

  const send = (to: Incarnation, message: DistributiveOmit<WorkerRequest, "id">, onChunk?: (chunk: WireChunk) => void) => {
    const id = nextId++;
    return new Promise<Extract<WorkerReply, { type: "done" }>>((done, fail) => {
      to.calls.set(id, { done, fail, chunk: onChunk });
      to.worker.postMessage({ ...message, id });
    });
  };
  const end = (gone: Incarnation) => {
    if (current === gone) current = null;
    gone.worker.terminate();
  };
  const incarnation = (): Incarnation => {
    if (current) return current;
    const worker = new Worker(new URL("./highlight.worker.ts", import.meta.url), { type: "module", name: "tavro-highlighter" });
    const made: Incarnation = { worker, calls: new Map(), ready: Promise.resolve(), lines: 0 };
    worker.onmessage = (event: MessageEvent<WorkerReply>) => {
      const message = event.data;
      const call = made.calls.get(message.id);
      if (!call) return;
      if (message.type === "chunk") return call.chunk?.(message.chunk);
      made.calls.delete(message.id);
      if (message.type === "done") call.done(message);
      else call.fail(message.error);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      for (const call of made.calls.values()) call.fail(event.message || "highlighter worker failed");
      made.calls.clear();
      end(made);
    };
    made.ready = (async () => {
      await send(made, { type: "init" });
      for (const load of loads) await send(made, load);
    })();
    made.ready.catch(() => end(made));
    current = made;
    return made;
  };
  const settle = () => {
    if (--busy > 0 || !current || current.lines < RECYCLE_AFTER_LINES) return;
    const grown = current;
    // A request clears this timer before it counts as busy.
    idleTimer = setTimeout(() => {
      end(grown);
      // The next one starts and loads now, so the next file's colours wait only for its lines.
      incarnation();
    }, RECYCLE_IDLE_MS);
  };

  const handle: Highlighter = {
    async request(message, onChunk) {
      clearTimeout(idleTimer);
      busy++;
      try {
        const to = incarnation();
        await to.ready;
        if (message.type === "tokenize") to.lines += linesOf(message.text);
        const reply = await send(to, message, onChunk);
        if (message.type === "loadTheme" || message.type === "loadLang") loads.push(message);
        return reply;
      } finally {
        settle();
      }
    },
  };
  return incarnation().ready.then(() => handle);
}

export function getHighlighter(): Promise<Highlighter> {
  if (highlighter) return Promise.resolve(highlighter);
  if (!creating) {
    const started = performance.now();
    creating = startWorker().then(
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

function markLoaded(loaded: Set<string>, name: string) {
  loaded.add(name);
  failed.clear();
}

export async function ensureHighlightAssets(themeName: string, lang: string | null | undefined): Promise<void> {
  const hl = await getHighlighter();
  const resolved = resolveHighlightTheme(themeName);
  if (!loadedThemes.has(resolved)) {
    if (themeName.startsWith("nvim:")) {
      const registration = importedThemes.get(themeName)?.theme;
      if (registration) {
        await hl.request({ type: "loadTheme", name: resolved, registration });
        markLoaded(loadedThemes, resolved);
      }
    } else {
      await hl.request({ type: "loadTheme", name: resolved });
      markLoaded(loadedThemes, resolved);
    }
  }
  const key = normalizeLang(lang);
  if (key && !loadedLangs.has(languageGrammarIds[key])) {
    await hl.request({ type: "loadLang", key });
    markLoaded(loadedLangs, languageGrammarIds[key]);
  }
}

export function isHighlightReady(themeName: string, lang: string | null | undefined): boolean {
  if (!highlighter || !loadedThemes.has(resolveHighlightTheme(themeName))) return false;
  const key = normalizeLang(lang);
  return key === undefined || loadedLangs.has(languageGrammarIds[key]);
}

/** Called whenever tokens arrive from the highlighter, so views can redraw with colours. */
export function subscribeHighlight(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** What the caches hold now, for the benchmarks and tests. */
export function highlightCacheSizes() {
  return { lines: { entries: lineCache.size, bytes: lineCache.bytes }, blocks: { entries: blockCache.size, bytes: blockCache.bytes }, failed: failed.size };
}

const lineBytes = (tokens: CodeToken[]) => tokens.reduce((n, t) => n + stringBytes(t.text) + TOKEN_BYTES, 0);

/** Tokenizes lines as one text in the worker; the answer lands in `cache` under `key`. */
function startJob<V>(
  key: string,
  cache: SizedCache<V>,
  bytesOf: (value: V) => number,
  resolved: string,
  lang: string | null | undefined,
  lines: string[],
  shape: (b: TokenBlock) => V,
): Promise<TokenBlock | undefined> {
  let job = jobs.get(key);
  if (!job) {
    const key0 = normalizeLang(lang);
    const grammar = key0 ? languageGrammarIds[key0] : "text";
    const block = new TokenBlock(lines.length);
    job = highlighter!
      .request({ type: "tokenize", theme: resolved, grammar, text: joinLines(lines) }, (chunk) => block.push(chunk))
      .then(
        (done) => {
          if (lines.length > 1) {
            // The browser keeps every measure until it is cleared: the
            // benchmarks read the latest, and a long session keeps no more.
            if (++blockMeasures > MAX_BLOCK_MEASURES) {
              performance.clearMeasures(BLOCK_MEASURE);
              blockMeasures = 1;
            }
            performance.measure(BLOCK_MEASURE, {
              start: performance.now() - (done.ms ?? 0),
              end: performance.now(),
              detail: { lines: lines.length, longestSliceMs: done.longestSliceMs },
            });
          }
          const value = shape(block);
          cache.set(key, value, bytesOf(value));
          return block;
        },
        () => {
          failed.set(key, true, 0);
          return undefined;
        },
      );
    void job.finally(() => {
      jobs.delete(key);
      listeners.forEach((fn) => fn());
    });
    jobs.set(key, job);
  }
  return job;
}

/**
 * A line's tokens, or undefined until they exist; asking starts the work
 * and subscribers hear when it is done. Failed tokens are not cached, and a
 * failed line is not asked for again until a theme or grammar loads.
 */
export function tokenizeLine(themeName: string, lang: string | null | undefined, text: string): CodeToken[] | undefined {
  const resolved = resolveHighlightTheme(themeName);
  const key = `${resolved} ${normalizeLang(lang) ?? "txt"} ${text}`;
  const cached = lineCache.get(key);
  if (cached) return cached;
  if (!isHighlightReady(themeName, lang) || failed.has(key)) return undefined;
  void startJob(key, lineCache, lineBytes, resolved, lang, [text], (b) => b.line(0) ?? []);
  return undefined;
}

// Views pass the same line arrays render after render; join each once.
const joined = new WeakMap<string[], string>();
function joinLines(lines: string[]): string {
  let text = joined.get(lines);
  if (text === undefined) {
    text = lines.join("\n");
    joined.set(lines, text);
  }
  return text;
}

// A block's cache key stands for its whole text by a digest, so the cache holds
// no copy of it; making that anew each render would read the text every time,
// so each line array keeps its last key.
// It keeps its tokens too: the diff that shows a file holds that file's line
// arrays, so the blocks it needs stay however many there are (the bounded
// cache would drop and ask again for them without end), and go with the diff.
interface Held {
  prefix: string;
  key: string;
  block?: TokenBlock;
}
const held = new WeakMap<string[], Held>();
function heldFor(resolved: string, lang: string | null | undefined, lines: string[]): Held {
  const prefix = `${resolved}\0${normalizeLang(lang) ?? "txt"}\0`;
  let known = held.get(lines);
  if (known?.prefix !== prefix) {
    known = { prefix, key: prefix + textDigest(joinLines(lines)) };
    held.set(lines, known);
  }
  return known;
}

/**
 * Tokens per line of a block tokenized as one text, so constructs spanning
 * lines keep their state; undefined until they exist (see `tokenizeLine`).
 */
export function tokenizeBlock(themeName: string, lang: string | null | undefined, lines: string[]): TokenBlock | undefined {
  if (!isHighlightReady(themeName, lang)) return undefined;
  if (lines.length === 0) return new TokenBlock();
  const resolved = resolveHighlightTheme(themeName);
  const mine = heldFor(resolved, lang, lines);
  if (mine.block) return mine.block;
  const cached = blockCache.get(mine.key);
  if (cached) return (mine.block = cached);
  if (failed.has(mine.key)) return undefined;
  void startJob(
    mine.key,
    blockCache,
    (b) => b.bytes,
    resolved,
    lang,
    lines,
    (b) => b,
  ).then((block) => {
    // Still the array's theme and language: a switch meanwhile made it a new entry.
    if (block && held.get(lines) === mine) mine.block = block;
  });
  return undefined;
}
