import type { EmphasisSpan } from "../backend/types";

export interface CodeToken {
  text: string;
  color?: string;
}

export interface CodeSegment extends CodeToken {
  emphasis: boolean;
}

function utf8Length(codePoint: number): number {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

/**
 * Splits a line's tokens at the edges of its emphasis spans. Span offsets
 * count UTF-8 bytes of the line, so a character is emphasised when the bytes
 * before it fall inside a span.
 */
export function splitEmphasis(text: string, tokens: CodeToken[] | null | undefined, spans: EmphasisSpan[] | null | undefined): CodeSegment[] {
  const pieces: CodeToken[] = tokens && tokens.length > 0 ? tokens : [{ text }];
  if (!spans || spans.length === 0) return pieces.map((p) => ({ ...p, emphasis: false }));

  const inSpan = (pos: number) => spans.some((s) => s.start <= pos && pos < s.end);
  const out: CodeSegment[] = [];
  let pos = 0;
  for (const piece of pieces) {
    let run = "";
    let runEmphasis = false;
    const flush = () => {
      if (run.length > 0) out.push(piece.color === undefined ? { text: run, emphasis: runEmphasis } : { text: run, color: piece.color, emphasis: runEmphasis });
      run = "";
    };
    for (const ch of piece.text) {
      const emphasis = inSpan(pos);
      if (run.length > 0 && emphasis !== runEmphasis) flush();
      runEmphasis = emphasis;
      run += ch;
      pos += utf8Length(ch.codePointAt(0)!);
    }
    flush();
  }
  return out;
}
