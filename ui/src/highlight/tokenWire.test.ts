import { describe, expect, it } from "vitest";
import type { CodeToken } from "./splitEmphasis";
import { ChunkEncoder, TokenBlock } from "./tokenWire";

const red = "#ff0000";
const blue = "#0000ff";

describe("token wire", () => {
  it("gives back every line's tokens across chunks, colours numbered once per block", () => {
    const chunks: CodeToken[][][] = [
      [[{ text: "const", color: red }, { text: " x = " }, { text: "1", color: blue }], [], [{ text: "" }]],
      [[{ text: "😀é", color: blue }, { text: "\t" }], [{ text: "x".repeat(3000) }]],
      [[{ text: "end", color: red }]],
    ];
    const encoder = new ChunkEncoder();
    const block = new TokenBlock();
    const wire = chunks.map((c) => encoder.encode(c));
    expect(wire.map((w) => w.newColours)).toEqual([[red, blue], [], []]);
    for (const w of wire) block.push(w);
    const all = chunks.flat();
    expect(block.length).toBe(all.length);
    expect(all.map((_, i) => block.line(i))).toEqual(all);
  });

  it("has no line before it arrives or outside the block", () => {
    const block = new TokenBlock();
    expect(block.line(0)).toBeUndefined();
    block.push(new ChunkEncoder().encode([[{ text: "a" }]]));
    expect([block.line(-1), block.line(1), block.line(0.5)]).toEqual([undefined, undefined, undefined]);
  });

  it("grows past its first index size", () => {
    const encoder = new ChunkEncoder();
    const block = new TokenBlock(3);
    const lines = Array.from({ length: 1000 }, (_, i): CodeToken[] => [{ text: `l${i}`, color: `#${(i % 7).toString().repeat(6)}` }, { text: ";" }]);
    for (let i = 0; i < lines.length; i += 250) block.push(encoder.encode(lines.slice(i, i + 250)));
    expect(block.length).toBe(1000);
    expect([block.line(0), block.line(511), block.line(999)]).toEqual([lines[0], lines[511], lines[999]]);
  });
});
