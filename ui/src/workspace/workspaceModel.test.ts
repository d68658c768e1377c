import { describe, expect, it } from "vitest";
import {
  diffPaneContent,
  escapeTarget,
  fileAfterToggle,
  firstMatchFrom,
  focusStep,
  matchOrdinal,
  searchCounterText,
  statusPosition,
  treeStep,
  type Pane,
} from "./workspaceModel";

describe("escapeTarget", () => {
  it.each([
    // searchOpen, query, closes
    [true, "", "search"],
    [true, "foo", "search"],
    // A committed search: the bar is closed but its matches stay marked.
    [false, "foo", "search"],
    [false, "", "overlays"],
  ] as const)("search bar %s, query %j: closes the %s", (searchOpen, query, want) => {
    expect(escapeTarget({ searchOpen, query })).toBe(want);
  });
});

describe("focusStep", () => {
  it.each<[Pane, number, boolean, Pane]>([
    ["diff", 1, false, "diff"],
    ["diff", 1, true, "comments"],
    ["diff", -1, false, "tree"],
    ["tree", -1, true, "tree"],
    ["comments", 1, true, "comments"],
    ["tree", 2, true, "comments"],
  ])("from %s by %i with comments shown %s: %s", (from, dir, shown, want) => {
    expect(focusStep(from, dir, shown)).toBe(want);
  });
});

describe("fileAfterToggle", () => {
  const paths = ["a.ts", "src/b.ts", "src/c.ts"];
  it.each([
    ["a.ts", true, "src/b.ts"],
    ["src/b.ts", true, "src/c.ts"],
    // Marking the last file stays on it; unmarking never moves.
    ["src/c.ts", true, null],
    ["a.ts", false, null],
    ["src/c.ts", false, null],
  ] as const)("%s now viewed %s: %s", (selected, nowViewed, want) => {
    expect(fileAfterToggle(paths, selected, nowViewed)).toBe(want);
  });
});

describe("treeStep", () => {
  const paths = ["a", "b", "c", "d", "e", "f"];
  it.each([
    ["a", 1, "b"],
    ["a", 5, "f"],
    ["b", 50, "f"],
    ["c", -18, "a"],
    // Without a selection, forward counts from before the first file and backward from after the last.
    [null, 1, "a"],
    [null, 5, "e"],
    [null, -1, "f"],
    [null, -2, "e"],
  ] as const)("from %s by %i: %s", (selected, delta, want) => {
    expect(treeStep(paths, selected, delta)).toBe(want);
  });
  it("has nowhere to go without files", () => expect(treeStep([], null, 1)).toBeNull());
  // The selected file is hidden in a collapsed directory that stands where c and d stood.
  it.each([
    [1, "e"],
    [2, "f"],
    [-1, "b"],
    [-2, "a"],
  ] as const)("from a collapsed directory by %i: %s", (delta, want) => {
    expect(treeStep(["a", "b", "e", "f"], "c", delta, paths)).toBe(want);
  });
});

describe("the search counter", () => {
  const matches = [3, 7, 12];
  it.each([
    ["", [], 0, ""],
    ["zzz", [], 0, "no match"],
    ["foo", matches, matchOrdinal(matches, 7), "2/3"],
    ["foo", matches, matchOrdinal(matches, 8), "0/3"],
    ["foo", matches, matchOrdinal(matches, 12), "3/3"],
  ] as const)("query %j over %j, ordinal %i: %j", (query, found, ordinal, want) => {
    expect(searchCounterText(query, found.length, ordinal)).toBe(want);
  });

  it.each([
    [0, 3],
    [3, 3],
    [4, 7],
    // Past the last match it wraps to the first.
    [13, 3],
  ])("the first match from row %i is row %i", (cursor, want) => {
    expect(firstMatchFrom(matches, cursor)).toBe(want);
  });
});

describe("statusPosition", () => {
  it.each([
    // vim, cursor, rows, scroll fraction, shown
    [true, 0, 11, 0.7, 0],
    [true, 5, 11, null, 0.5],
    [true, 10, 11, null, 1],
    // One row, or vim motions off: the scroll position.
    [true, 0, 1, 0.25, 0.25],
    [false, 5, 11, 0.25, 0.25],
    [false, 5, 11, null, null],
  ] as const)("vim %s, row %i of %i, scrolled %s: %s", (vim, cursor, rows, scrolled, want) => {
    expect(statusPosition(vim, cursor, rows, scrolled)).toBe(want);
  });
});

describe("diffPaneContent", () => {
  const base = { loading: false, needsBase: false, error: null, fileCount: 3, fileShown: true, fileChosen: true, chosenInDiff: true };
  it.each([
    [{}, "file"],
    [{ loading: true, error: "old" }, "loading"],
    [{ needsBase: true, fileCount: null }, "basePrompt"],
    [{ fileCount: 0, fileShown: false, fileChosen: false }, "noFiles"],
    [{ fileShown: false, fileChosen: false }, "noFile"],
    [{ fileShown: false }, "nothing"],
    // A comment's file that left the diff says so, also while the last file drawn still trails.
    [{ chosenInDiff: false, fileShown: false }, "gone"],
    [{ chosenInDiff: false }, "gone"],
    // A failed load says so, whether a diff is on hand or not, and never reads as a clean tree.
    [{ error: "unknown revision: nope", fileCount: null, fileShown: false }, "error"],
    [{ error: "unknown revision: nope", fileCount: 0, fileShown: false }, "error"],
    [{ error: "index is locked", fileShown: false }, "error"],
    // Over files on hand the error stands above the file.
    [{ error: "index is locked" }, "file"],
  ] as const)("%j: %s", (over, want) => {
    expect(diffPaneContent({ ...base, ...over })).toBe(want);
  });
});
