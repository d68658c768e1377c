// Tokens cross from the worker in a compact form: a chunk is one string and
// one number array, so the page's thread neither unpacks thousands of small
// arrays per message nor keeps an object per token for lines nobody looks at.
import type { CodeToken } from "./splitEmphasis";

/** About what one token costs once made: its object, its slice of text and its place in the line's array. */
export const TOKEN_BYTES = 80;

/**
 * A run of lines' tokens. `text` is every token's text back to back;
 * `layout` holds per line its token count, then each token's length and
 * colour number (0 for none, n for the block's n-th colour). `newColours`
 * are the colours this chunk adds to the block's list, in order.
 */
export interface WireChunk {
  text: string;
  layout: Uint32Array;
  newColours: string[];
}

/** Encodes one block's lines chunk by chunk; colours are numbered across the whole block. */
export class ChunkEncoder {
  private readonly colours = new Map<string, number>();

  encode(lines: CodeToken[][]): WireChunk {
    const newColours: string[] = [];
    let size = 0;
    for (const line of lines) size += 1 + 2 * line.length;
    const layout = new Uint32Array(size);
    const texts: string[] = [];
    let at = 0;
    for (const line of lines) {
      layout[at++] = line.length;
      for (const token of line) {
        texts.push(token.text);
        layout[at++] = token.text.length;
        layout[at++] = token.color === undefined ? 0 : this.colourNumber(token.color, newColours);
      }
    }
    return { text: texts.join(""), layout, newColours };
  }

  private colourNumber(colour: string, added: string[]): number {
    let n = this.colours.get(colour);
    if (n === undefined) {
      n = this.colours.size + 1;
      this.colours.set(colour, n);
      added.push(colour);
    }
    return n;
  }
}

/** A block's tokens as they arrive; a line becomes token objects only when asked for. */
export class TokenBlock {
  private readonly colours: string[] = [];
  private readonly chunks: WireChunk[] = [];
  // Each line's tokens once made: every later render gets the same objects.
  private readonly made: CodeToken[][] = [];
  // Per line: its chunk, where its entry starts in the chunk's layout, and where its text starts.
  private chunkOf: Uint32Array;
  private layoutAt: Uint32Array;
  private textAt: Uint32Array;
  private count = 0;
  private tokens = 0;
  private wire = 0;

  /** `expectedLines` sizes the index up front; more lines still fit. */
  constructor(expectedLines = 64) {
    const size = Math.max(1, expectedLines);
    this.chunkOf = new Uint32Array(size);
    this.layoutAt = new Uint32Array(size);
    this.textAt = new Uint32Array(size);
  }

  get length(): number {
    return this.count;
  }

  push(chunk: WireChunk): void {
    for (const colour of chunk.newColours) this.colours.push(colour);
    const c = this.chunks.length;
    this.chunks.push(chunk);
    const { layout } = chunk;
    this.wire += chunk.text.length * 2 + layout.byteLength;
    let at = 0;
    let textAt = 0;
    while (at < layout.length) {
      this.grow();
      this.chunkOf[this.count] = c;
      this.layoutAt[this.count] = at;
      this.textAt[this.count] = textAt;
      this.count++;
      const tokens = layout[at++];
      this.tokens += tokens;
      for (let t = 0; t < tokens; t++, at += 2) textAt += layout[at];
    }
  }

  /** About what the block holds once every line's tokens are made, in bytes. */
  get bytes(): number {
    return this.wire + this.chunkOf.byteLength * 3 + this.tokens * TOKEN_BYTES;
  }

  /** Line `i`'s tokens (the same array at every call), or undefined past the lines that have arrived. */
  line(i: number): CodeToken[] | undefined {
    if (!Number.isInteger(i) || i < 0 || i >= this.count) return undefined;
    return (this.made[i] ??= this.make(i));
  }

  private make(i: number): CodeToken[] {
    const { text, layout } = this.chunks[this.chunkOf[i]];
    let at = this.layoutAt[i];
    let from = this.textAt[i];
    const tokens: CodeToken[] = new Array(layout[at++]);
    for (let t = 0; t < tokens.length; t++) {
      const to = from + layout[at++];
      const colour = layout[at++];
      tokens[t] = colour === 0 ? { text: text.slice(from, to) } : { text: text.slice(from, to), color: this.colours[colour - 1] };
      from = to;
    }
    return tokens;
  }

  private grow(): void {
    if (this.count < this.chunkOf.length) return;
    const widen = (a: Uint32Array) => {
      const b = new Uint32Array(a.length * 2);
      b.set(a);
      return b;
    };
    this.chunkOf = widen(this.chunkOf);
    this.layoutAt = widen(this.layoutAt);
    this.textAt = widen(this.textAt);
  }
}
