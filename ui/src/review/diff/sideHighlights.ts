// Syntax colours of a file's lines. Each hunk is coloured per side as one
// block, so constructs that span lines (block comments, long strings) keep
// their state: the old side is its context and deleted lines, the new side its
// context and added lines.
import type { DiffLine, Hunk } from "../../backend/types";
import { tokenizeBlock } from "../../highlight/highlighter";
import type { CodeToken } from "../../highlight/splitEmphasis";

/** One side's tokens by line; lines become token objects only when asked for, once. */
export interface SideTokens {
  get(line: DiffLine): CodeToken[] | undefined;
}

export interface SideHighlights {
  old: SideTokens;
  new: SideTokens;
}

export interface Sides {
  /** Each hunk's old side then its new side, as line texts; the same arrays on every call. */
  blocks: string[][];
  /** Where a line stands in `blocks`, per side. */
  oldAt: Map<DiffLine, [block: number, index: number]>;
  newAt: Map<DiffLine, [block: number, index: number]>;
}

const sidesOf = new WeakMap<Hunk[], Sides>();

/** The blocks a file's hunks are coloured in, and where each line stands in them; built once per hunk list. */
export function sideBlocks(hunks: Hunk[]): Sides {
  let known = sidesOf.get(hunks);
  if (known) return known;
  known = { blocks: [], oldAt: new Map(), newAt: new Map() };
  for (const hunk of hunks) {
    const oldBlock = known.blocks.push([]) - 1;
    const newBlock = known.blocks.push([]) - 1;
    for (const line of hunk.lines) {
      if (line.kind !== "add") known.oldAt.set(line, [oldBlock, known.blocks[oldBlock].push(line.content) - 1]);
      if (line.kind !== "del") known.newAt.set(line, [newBlock, known.blocks[newBlock].push(line.content) - 1]);
    }
  }
  sidesOf.set(hunks, known);
  return known;
}

function sideTokens(themeName: string, lang: string | null, at: Map<DiffLine, [number, number]>, blocks: string[][]): SideTokens {
  return {
    get(line) {
      const where = at.get(line);
      // A block is asked for when one of its lines is drawn, so a file of
      // thousands of hunks costs only the blocks in view; its lines' tokens
      // are the same arrays at every call, so a drawn row skips its redraw.
      return where ? tokenizeBlock(themeName, lang, blocks[where[0]])?.line(where[1]) : undefined;
    },
  };
}

/**
 * The old-side and new-side tokens of a file's lines. Reading a line starts
 * the colouring of its block when it has none yet; a line whose block is not
 * done (or failed) has no entry. Call again when colours arrive.
 */
export function sideHighlights(themeName: string, lang: string | null, hunks: Hunk[]): SideHighlights {
  const { blocks, oldAt, newAt } = sideBlocks(hunks);
  return { old: sideTokens(themeName, lang, oldAt, blocks), new: sideTokens(themeName, lang, newAt, blocks) };
}
