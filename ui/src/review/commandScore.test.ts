import { defaultFilter } from "cmdk";
import { describe, expect, it } from "vitest";
import { commandScore } from "./commandScore";

// cmdk's own score is the oracle: ranks and ties in the palette depend on the exact numbers.
describe("commandScore", () => {
  const values = [
    "gen/pkg-12/part-0421/module_0421.ts",
    "module_0421.ts",
    "src/review/CommandPalette.tsx",
    "toggle split view",
    "q quit close repository",
    "theme Tavro Dark",
    'a-b c_d.e/f+g#h"i@j[k(l{m&n',
    "aabbaab",
    "ABab",
    "İstanbul.txt",
    "tab\there - and  spaces",
    "",
  ];
  const searches = ["m", "module_421", "mdl", "cmdpal", "split", "sp", "q", "aab", "ba", "abab", "bb", "Ab", "ist", "t h", "-", "/", "zz", "tavro dark", "TD"];

  it.each(values.flatMap((value) => searches.map((search) => ({ value, search }))))("scores $search in $value as cmdk does", ({ value, search }) => {
    expect(commandScore(value, search)).toBe(defaultFilter(value, search));
  });

  it("gives cmdk's numbers on random values and searches made of letters, doubles and separators", () => {
    // Small alphabets make doubled letters, transpositions and jumps common:
    // with separators, word jumps; with letters only, the low scores of character jumps.
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    const word = (alphabet: string, max: number) =>
      Array.from({ length: 1 + Math.floor(next() * max) }, () => alphabet[Math.floor(next() * alphabet.length)]).join("");
    const differing: string[] = [];
    for (const alphabet of ["aAbBc-_/. ", "abcdab", "xyXY"]) {
      for (let i = 0; i < 3000; i++) {
        const value = word(alphabet, 30);
        const search = word(alphabet, 6);
        if (commandScore(value, search) !== defaultFilter(value, search)) differing.push(JSON.stringify([value, search]));
      }
    }
    expect(differing).toEqual([]);
  });

  it("keeps each value's prepared form apart from others of the same length", () => {
    expect(commandScore("abc", "c")).toBe(defaultFilter("abc", "c"));
    expect(commandScore("xyz", "c")).toBe(0);
    expect(commandScore("abc", "c")).toBe(defaultFilter("abc", "c"));
  });
});
