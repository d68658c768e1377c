import { describe, expect, it } from "vitest";
import { splitEmphasis } from "./splitEmphasis";

describe("splitEmphasis", () => {
  it("splits plain text at a span", () => {
    expect(splitEmphasis("ab cde", undefined, [{ start: 2, end: 5 }])).toEqual([
      { text: "ab", emphasis: false },
      { text: " cd", emphasis: true },
      { text: "e", emphasis: false },
    ]);
  });

  it("counts UTF-8 bytes, not characters", () => {
    expect(splitEmphasis("é = 1", [], [{ start: 5, end: 6 }])).toEqual([
      { text: "é = ", emphasis: false },
      { text: "1", emphasis: true },
    ]);
    // A four-byte character (two UTF-16 units) advances the position by 4.
    expect(splitEmphasis("😀x", null, [{ start: 4, end: 5 }])).toEqual([
      { text: "😀", emphasis: false },
      { text: "x", emphasis: true },
    ]);
  });

  it("a span over a token boundary gives one emphasised segment per token", () => {
    const tokens = [
      { text: "const", color: "#f00" },
      { text: " x", color: "#0f0" },
    ];
    expect(splitEmphasis("const x", tokens, [{ start: 3, end: 7 }])).toEqual([
      { text: "con", color: "#f00", emphasis: false },
      { text: "st", color: "#f00", emphasis: true },
      { text: " x", color: "#0f0", emphasis: true },
    ]);
  });

  it("without spans keeps the tokens; an empty line is one empty segment", () => {
    expect(splitEmphasis("ab", [{ text: "ab", color: "#fff" }], undefined)).toEqual([{ text: "ab", color: "#fff", emphasis: false }]);
    expect(splitEmphasis("", [], [])).toEqual([{ text: "", emphasis: false }]);
  });

  it("spans past the end stop at the text's end; several spans each count", () => {
    expect(
      splitEmphasis("abcdef", undefined, [
        { start: 0, end: 1 },
        { start: 4, end: 99 },
      ]),
    ).toEqual([
      { text: "a", emphasis: true },
      { text: "bcd", emphasis: false },
      { text: "ef", emphasis: true },
    ]);
  });
});
