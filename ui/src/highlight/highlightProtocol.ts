// Messages between the page and the highlighter worker.
import type { TextMateTheme } from "../backend/types";
import type { WireChunk } from "./tokenWire";

export type WorkerRequest =
  | { id: number; type: "init" }
  | { id: number; type: "loadTheme"; name: string; registration?: TextMateTheme }
  | { id: number; type: "loadLang"; key: string }
  /** `text` is the lines joined by line feeds: one string crosses to the worker, not thousands. */
  | { id: number; type: "tokenize"; theme: string; grammar: string; text: string };

export type WorkerReply =
  | { id: number; type: "chunk"; chunk: WireChunk }
  | { id: number; type: "done"; ms?: number; longestSliceMs?: number }
  | { id: number; type: "failed"; error: string };
