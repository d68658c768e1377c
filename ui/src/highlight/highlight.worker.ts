// The highlighter itself: grammars compile and lines tokenize here, so the
// page's thread never waits for them.
import { createHighlighterCore, type HighlighterCore, type ThemeRegistration } from "shiki/core";
import { createOnigurumaEngine } from "shiki/engine/oniguruma";
import wasmUrl from "shiki/onig.wasm?url";
import { builtinHighlightThemes } from "./highlightThemes";
import type { WorkerReply, WorkerRequest } from "./highlightProtocol";
import { highlightLanguages } from "./languages";
import type { CodeToken } from "./splitEmphasis";
import { tokenizeSliced } from "./tokenizeSliced";
import { ChunkEncoder } from "./tokenWire";

const CHUNK_LINES = 250;
let highlighter: Promise<HighlighterCore> | null = null;

const reply = (message: WorkerReply, transfer: Transferable[] = []) => (self as unknown as Worker).postMessage(message, transfer);

async function handle(request: WorkerRequest): Promise<void> {
  switch (request.type) {
    case "init":
      highlighter ??= createHighlighterCore({ themes: [], langs: [], engine: createOnigurumaEngine(fetch(wasmUrl)) });
      highlighter.catch(() => (highlighter = null));
      await highlighter;
      return reply({ id: request.id, type: "done" });
    case "loadTheme": {
      const hl = await highlighter!;
      const theme = request.registration ?? (await builtinHighlightThemes[request.name]()).default;
      // Tokenize asks by the resolved name; an imported theme may carry another.
      await hl.loadTheme({ ...(theme as ThemeRegistration), name: request.name });
      return reply({ id: request.id, type: "done" });
    }
    case "loadLang": {
      const hl = await highlighter!;
      await hl.loadLanguage((await highlightLanguages[request.key].load()).default);
      return reply({ id: request.id, type: "done" });
    }
    case "tokenize": {
      const hl = await highlighter!;
      const started = performance.now();
      const encoder = new ChunkEncoder();
      let pending: CodeToken[][] = [];
      const flush = () => {
        if (pending.length) {
          const chunk = encoder.encode(pending);
          reply({ id: request.id, type: "chunk", chunk }, [chunk.layout.buffer]);
        }
        pending = [];
      };
      const { longestSliceMs } = await tokenizeSliced(hl, request.theme, request.grammar, request.text.split("\n"), (tokens) => {
        for (const line of tokens) pending.push(line);
        if (pending.length >= CHUNK_LINES) flush();
      });
      flush();
      return reply({ id: request.id, type: "done", ms: performance.now() - started, longestSliceMs });
    }
  }
}

self.onmessage = (event: MessageEvent<WorkerRequest>) => {
  handle(event.data).catch((err) => reply({ id: event.data.id, type: "failed", error: String(err) }));
};
