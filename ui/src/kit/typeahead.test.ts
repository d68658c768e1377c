import { describe, expect, it } from "vitest";
import { offsetShowing, typeaheadKey, typeaheadMatch } from "./typeahead";

const refs = ["main", "maint", "topic/a", "v1.0", "v1.1", "v2.0", "V3.0"];

describe("typeaheadMatch", () => {
  it.each([
    ["v2", -1, 5, "a search from nowhere lands on the first match"],
    ["v", 3, 4, "one letter steps past the current option"],
    ["v", 5, 6, "one letter matches any case"],
    ["v", 6, 3, "one letter goes round the end"],
    ["vvv", 3, 4, "a letter pressed again and again steps on"],
    ["v1.", 3, 3, "a longer search that still matches stays"],
    ["main", 1, 1, "a longer search starts at the current option"],
    ["mai", 6, 0, "a longer search goes round the end"],
    ["x", 2, -1, "no match"],
    ["v", -1, 3, "one letter from nowhere takes the first"],
  ])("%s from %i lands on %i: %s", (search, from, want) => {
    expect(typeaheadMatch(refs, search, from)).toBe(want);
  });

  it("reaches the far end of a thousand options", () => {
    const many = Array.from({ length: 1000 }, (_, i) => `v${String(i).padStart(3, "0")}`);
    expect(typeaheadMatch(many, "v998", 0)).toBe(998);
  });
});

describe("typeaheadKey", () => {
  const key = (k: string, mods: Partial<{ ctrlKey: boolean; altKey: boolean; metaKey: boolean }> = {}) => ({
    key: k,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    ...mods,
  });
  it.each([
    [key("v"), false, "v"],
    [key("."), true, "."],
    [key(" "), false, null],
    [key(" "), true, " "],
    [key("ArrowDown"), false, null],
    [key("k", { ctrlKey: true }), false, null],
    [key("k", { metaKey: true }), true, null],
    [key("k", { altKey: true }), false, null],
  ])("%o while searching %s takes %s", (event, searching, want) => {
    expect(typeaheadKey(event, searching)).toBe(want);
  });
});

describe("offsetShowing", () => {
  // Rows of 28 px in a viewport of 280 px.
  it.each([
    [5, 0, 0, "a row in view leaves the offset"],
    [10, 0, 28, "a row just below brings its bottom to the viewport's"],
    [1019, 0, 1020 * 28 - 280, "the last row brings the end into view"],
    [3, 500, 84, "a row above brings its top to the viewport's"],
    [0, 28000, 0, "the first row goes back to the top"],
  ])("row %i from offset %i scrolls to %i: %s", (index, scrollTop, want) => {
    expect(offsetShowing(index, 28, scrollTop, 280)).toBe(want);
  });
});
