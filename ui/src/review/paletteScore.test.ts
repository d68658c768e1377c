import { defaultFilter } from "cmdk";
import { describe, expect, it } from "vitest";
import { fileItemValue, paletteScore, rankPalette } from "./paletteScore";

const ranked = (values: string[], search: string) =>
  values
    .map((v) => ({ v, s: paletteScore(v, search) }))
    .filter((x) => x.s > 0)
    .sort((a, b) => b.s - a.s)
    .map((x) => x.v);

describe("paletteScore", () => {
  it.each([
    {
      name: "a name match outranks a match through the folders only",
      search: "upd",
      values: [fileItemValue("docs/update-notes/readme.md"), fileItemValue("src/upd.ts")],
      order: [fileItemValue("src/upd.ts"), fileItemValue("docs/update-notes/readme.md")],
    },
    {
      name: "a command outranks a file of equal raw match",
      search: "split",
      values: [fileItemValue("src/split"), "split"],
      order: ["split", fileItemValue("src/split")],
    },
    {
      name: "the view command is found by one word of its value",
      search: "split",
      values: ["toggle unified view", "toggle split view", "review a range"],
      order: ["toggle split view"],
    },
    {
      name: ":q's value finds the close command by its letter",
      search: "q",
      values: ["q quit close repository", "review working tree", "switch repository"],
      order: ["q quit close repository"],
    },
    {
      name: "nothing matches a search no value holds",
      search: "zzzq",
      values: ["toggle split view", "theme Tavro Dark", fileItemValue("src/app.ts")],
      order: [],
    },
  ])("$name", ({ search, values, order }) => {
    expect(ranked(values, search)).toEqual(order);
  });

  it("weighs commands by 1.6 and path-only file matches by 0.4 of cmdk's own score", () => {
    expect(paletteScore("review a commit", "com")).toBeCloseTo(defaultFilter("review a commit", "com") * 1.6);
    expect(paletteScore(fileItemValue("src/upd.ts"), "upd")).toBe(defaultFilter("upd.ts", "upd"));
    expect(paletteScore(fileItemValue("docs/update-notes/readme.md"), "upd")).toBeCloseTo(defaultFilter("docs/update-notes/readme.md", "upd") * 0.4);
  });

  it("scores a file's name without its prefix or path, so 'file' alone does not match every file", () => {
    expect(paletteScore(fileItemValue("src/app.ts"), "file")).toBe(0);
    expect(paletteScore(fileItemValue("src/file.ts"), "file")).toBeGreaterThan(0);
  });

  it.each([
    { path: "a|b/c.ts", name: "c.ts", folderOnly: "a|b" },
    { path: "src/x|y.ts", name: "x|y.ts", folderOnly: "src" },
    { path: "p|q|r", name: "p|q|r", folderOnly: null },
  ])("splits $path into its name and path though they hold bars", ({ path, name, folderOnly }) => {
    const value = fileItemValue(path);
    expect(paletteScore(value, name)).toBe(defaultFilter(name, name));
    if (folderOnly) expect(paletteScore(value, folderOnly)).toBeCloseTo(defaultFilter(path, folderOnly) * 0.4);
  });
});

describe("rankPalette", () => {
  const item = (value: string) => ({ value });
  const groups = [
    { heading: "View", items: [item("toggle unified view"), item("toggle split view")] },
    { heading: "Theme", items: [item("theme Tavro Dark"), item("theme Tavro Light")] },
    { heading: "Files", items: ["src/a/view.ts", "docs/view/notes.md", "src/view-model.ts", "src/zz.ts"].map((p) => item(fileItemValue(p))) },
  ];
  const shown = (search: string) => rankPalette(groups, search).map((g) => [g.heading, g.items.map((i) => i.value)]);

  it.each([
    {
      search: "",
      want: [
        ["View", ["toggle unified view", "toggle split view"]],
        ["Theme", ["theme Tavro Dark", "theme Tavro Light"]],
        // Every file, in the diff's order.
        ["Files", ["src/a/view.ts", "docs/view/notes.md", "src/view-model.ts", "src/zz.ts"].map(fileItemValue)],
      ],
    },
    {
      search: "light",
      want: [["Theme", ["theme Tavro Light"]]],
    },
    {
      // The group of the best item comes first; files by name before the one matched through its folder.
      search: "view.ts",
      want: [["Files", [fileItemValue("src/a/view.ts"), fileItemValue("src/view-model.ts")]]],
    },
    { search: "zzzq", want: [] },
  ])("search '$search'", ({ search, want }) => {
    expect(shown(search)).toEqual(want);
  });

  it("orders groups by their best item, as cmdk does", () => {
    const g = [
      { heading: "A", items: [item("review a commit")] },
      { heading: "B", items: [item("split")] },
    ];
    expect(rankPalette(g, "split").map((x) => x.heading)).toEqual(["B"]);
    expect(rankPalette(g, "r").map((x) => x.heading)).toEqual(["A"]);
    expect(rankPalette([{ heading: "F", items: [item(fileItemValue("src/split.ts"))] }, ...g], "split").map((x) => x.heading)).toEqual(["B", "F"]);
  });
});
