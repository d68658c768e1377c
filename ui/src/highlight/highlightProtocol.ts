// Messages between the page and the highlighter worker.
import type { TextMateTheme } from "../backend/types";

export type WorkerRequest =
  | { id: number; type: "init" }
  | { id: number; type: "loadTheme"; name: string; registration?: TextMateTheme }
  | { id: number; type: "loadLang"; key: string }
  /** `text` is the lines joined by line feeds: one string crosses to the worker, not thousands. */
  | { id: number; type: "tokenize"; theme: string; grammar: string; text: string };

/** A line's tokens on the wire: text and colour alternating, "" for no colour. */
export type WireLine = string[];

export type WorkerReply =
  | { id: number; type: "chunk"; lines: WireLine[] }
  | { id: number; type: "done"; ms?: number; longestSliceMs?: number }
  | { id: number; type: "failed"; error: string };
