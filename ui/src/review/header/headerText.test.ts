import { describe, expect, it } from "vitest";
import type { UpdateState } from "../../stores/updateMachine";
import { basePickerText, diffSummaryText, refKind, refOptions, settingsButtonText } from "./headerText";

describe("diffSummaryText", () => {
  it.each([
    [1, 3, 0, "en-US", { files: "1 file", adds: "+3", dels: "\u22120" }],
    [2, 1, 1, "en-US", { files: "2 files", adds: "+1", dels: "\u22121" }],
    [0, 0, 0, "en-US", { files: "0 files", adds: "+0", dels: "\u22120" }],
    [1204, 1234567, 9876, "en-US", { files: "1,204 files", adds: "+1,234,567", dels: "\u22129,876" }],
    [3, 1234567, 0, "de-DE", { files: "3 files", adds: "+1.234.567", dels: "\u22120" }],
  ])("%i files, +%i, -%i in %s", (files, adds, dels, locale, want) => {
    expect(diffSummaryText(files, adds, dels, locale)).toEqual(want);
  });

  it("writes deletions with the minus sign, never a hyphen", () => {
    expect(diffSummaryText(1, 0, 5).dels.codePointAt(0)).toBe(0x2212);
  });
});

describe("settingsButtonText", () => {
  const plain = { label: "Settings", tooltip: "Settings", dot: false };
  const available = { label: "Settings \u2014 update available", tooltip: "Update available \u2014 open Settings", dot: true };
  it.each<[UpdateState, object]>([
    [{ kind: "idle" }, plain],
    [{ kind: "checking" }, plain],
    [{ kind: "upToDate" }, plain],
    [{ kind: "error", message: "The update check failed. Try again in a minute." }, plain],
    [{ kind: "available", version: "1.0.0" }, available],
    [{ kind: "downloading", version: "1.0.0", percent: null }, available],
    [{ kind: "downloading", version: "1.0.0", percent: 40 }, available],
    [
      { kind: "ready", version: "1.0.0" },
      { label: "Settings \u2014 update ready", tooltip: "Update ready \u2014 open Settings", dot: true },
    ],
  ])("%o", (state, want) => {
    expect(settingsButtonText(state)).toEqual(want);
  });
});

describe("basePickerText", () => {
  it.each([
    ["origin/main", "feature", { title: "Compare branch with base", chosen: true, branch: "feature", base: "origin/main" }],
    ["main", null, { title: "Compare branch with base", chosen: true, branch: "HEAD", base: "main" }],
    [
      null,
      "feature",
      {
        title: "Choose this repository\u2019s base branch",
        chosen: false,
        text: "origin/HEAD is not configured, so Tavro will not guess. Choose once; this is saved for this repo.",
      },
    ],
  ])("base %s on branch %s", (base, branch, want) => {
    expect(basePickerText(base, branch)).toEqual(want);
  });
});

describe("ref kinds", () => {
  it.each([
    ["v1.0", ["v1.0"], "tag"],
    ["main", ["v1.0"], "branch"],
    ["v1.0", [], "branch"],
    ["HEAD", ["v1.0"], "branch"],
  ] as const)("%s among tags %o is a %s", (value, tags, want) => {
    expect(refKind(value, tags)).toBe(want);
  });

  it("lists branches, then tags, and only branches without tags", () => {
    expect(refOptions(["main", "origin/main"], ["v1"])).toEqual([
      { value: "main", kind: "branch" },
      { value: "origin/main", kind: "branch" },
      { value: "v1", kind: "tag" },
    ]);
    expect(refOptions(["main", "feature"], [])).toEqual([
      { value: "main", kind: "branch" },
      { value: "feature", kind: "branch" },
    ]);
  });
});
