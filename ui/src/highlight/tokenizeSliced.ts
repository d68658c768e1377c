import type { HighlighterCore, ThemedToken } from "shiki/core";
import type { CodeToken } from "./splitEmphasis";

/** Lines longer than this are drawn plain: tokenizing them costs more than it shows. */
export const MAX_TOKENIZED_LINE = 2000;
/** Work per slice before other messages get their turn. */
const SLICE_BUDGET_MS = 8;
const MAX_SLICE_LINES = 400;

const BLANK = /^\s+$/;

/**
 * A line's tokens as drawn: blanks go with a neighbour, since their colour
 * never shows, and neighbours of one colour are one piece. A third to a half
 * fewer spans for every row drawn.
 */
export function toCodeTokens(line: ThemedToken[]): CodeToken[] {
  const out: CodeToken[] = [];
  let lead = "";
  for (const t of line) {
    const last = out.at(-1);
    if (last && (last.color === t.color || BLANK.test(t.content))) last.text += t.content;
    else if (!last && BLANK.test(t.content)) lead += t.content;
    else {
      out.push(t.color ? { text: lead + t.content, color: t.color } : { text: lead + t.content });
      lead = "";
    }
  }
  if (lead) out.push({ text: lead });
  return out;
}

const yieldTurn = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

export interface SlicedResult {
  lines: CodeToken[][];
  longestSliceMs: number;
}

/**
 * Tokenizes lines in slices that carry the grammar state from one slice to
 * the next, so the result equals tokenizing the lines as one text. `onSlice`
 * sees each slice's tokens as soon as they exist.
 */
export async function tokenizeSliced(
  hl: HighlighterCore,
  theme: string,
  lang: string,
  lines: string[],
  onSlice?: (tokens: CodeToken[][]) => void,
): Promise<SlicedResult> {
  const out: CodeToken[][] = [];
  let state: ReturnType<HighlighterCore["getLastGrammarState"]> | undefined;
  let sliceLines = 32;
  let longestSliceMs = 0;
  let at = 0;
  while (at < lines.length) {
    const sliceStart = performance.now();
    const slice = lines.slice(at, at + sliceLines);
    const themed = hl.codeToTokensBase(slice.join("\n"), {
      lang,
      theme,
      tokenizeMaxLineLength: MAX_TOKENIZED_LINE + 1,
      // The highlighter's default stops a line after 500 ms and leaves its rest
      // one token; a cold first line on a busy machine takes that long. This
      // runs off the page's thread and long lines are not tokenized at all.
      tokenizeTimeLimit: 0,
      grammarState: state,
    });
    state = hl.getLastGrammarState(themed);
    const tokens = themed.map(toCodeTokens);
    for (const line of tokens) out.push(line);
    onSlice?.(tokens);
    at += slice.length;
    const spent = performance.now() - sliceStart;
    longestSliceMs = Math.max(longestSliceMs, spent);
    // Aim each slice at the budget; grow slowly, since line costs vary within a file.
    const fitted = Math.round((sliceLines * SLICE_BUDGET_MS) / Math.max(spent, 0.1));
    sliceLines = Math.max(4, Math.min(sliceLines * 2, MAX_SLICE_LINES, fitted));
    if (at < lines.length) await yieldTurn();
  }
  return { lines: out, longestSliceMs };
}
