import type { ThemedToken } from "shiki/core";
import { describe, expect, it } from "vitest";
import { toCodeTokens } from "./tokenizeSliced";

const tokens = (...pieces: Array<[string, string?]>) => pieces.map(([content, color], offset) => ({ content, color, offset }) as ThemedToken);

describe("a line's tokens as drawn", () => {
  it.each([
    [
      "blanks join the token before them",
      tokens(["const", "#a"], [" ", "#f"], ["x", "#b"]),
      [
        { text: "const ", color: "#a" },
        { text: "x", color: "#b" },
      ],
    ],
    ["leading blanks join the first token", tokens(["  ", "#f"], ["\t", "#e"], ["return", "#a"]), [{ text: "  \treturn", color: "#a" }]],
    [
      "neighbours of one colour are one piece",
      tokens(["a", "#a"], ["(", "#a"], ["b", "#b"], [")", "#b"]),
      [
        { text: "a(", color: "#a" },
        { text: "b)", color: "#b" },
      ],
    ],
    ["uncoloured neighbours join too", tokens(["a"], ["b"], ["c", "#c"]), [{ text: "ab" }, { text: "c", color: "#c" }]],
    ["a blank line stays one uncoloured piece", tokens(["   ", "#f"]), [{ text: "   " }]],
    ["an empty line has no pieces", tokens(), []],
  ])("%s", (_name, line, drawn) => {
    expect(toCodeTokens(line)).toEqual(drawn);
    expect(drawn.map((t) => t.text).join("")).toBe(line.map((t) => t.content).join(""));
  });
});
