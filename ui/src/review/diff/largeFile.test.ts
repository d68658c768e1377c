import { describe, expect, it } from "vitest";
import type { DiffLine, FileDiff, Hunk } from "../../backend/types";
import { isImagePath, isLargeFile, isLockfile, totalLineCount } from "./largeFile";

const added = (n: number): DiffLine[] => Array.from({ length: n }, (_, i) => ({ kind: "add", oldNo: null, newNo: i + 1, content: `line ${i}` }));
const hunkOf = (lines: DiffLine[]): Hunk => ({ header: "@@", oldStart: 0, oldLines: 0, newStart: 1, newLines: lines.length, lines });
const fileOf = (path: string, ...sizes: number[]): FileDiff => ({
  path,
  oldPath: null,
  status: "added",
  binary: false,
  lang: null,
  adds: 0,
  dels: 0,
  hunks: sizes.map((n) => hunkOf(added(n))),
});

describe("large files", () => {
  it.each([
    [[3000], 3000, false],
    [[3001], 3001, true],
    [[1500, 1500], 3000, false],
    [[1500, 1501], 3001, true],
    [[], 0, false],
  ])("hunks of %j lines hold %i lines; large: %s", (sizes, total, large) => {
    const file = fileOf("src/a.ts", ...sizes);
    expect(totalLineCount(file)).toBe(total);
    expect(isLargeFile(file)).toBe(large);
  });
});

describe("lockfile names", () => {
  it.each([
    ["package-lock.json", true],
    ["ui/package-lock.json", true],
    ["Cargo.lock", true],
    ["deep/dir/Gemfile.lock", true],
    ["go.sum", true],
    ["pnpm-lock.yaml", true],
    ["bun.lockb", true],
    ["packages.lock.json", true],
    ["package.json", false],
    ["package-lock.json.orig", false],
    ["locks/yarn.lock/readme.md", false],
  ])("%s: %s", (path, lockfile) => {
    expect(isLockfile(fileOf(path))).toBe(lockfile);
  });
});

describe("image paths", () => {
  it.each([
    ["docs/shot.png", true],
    ["logo.SVG", true],
    ["a.jpeg", true],
    ["a.JPG", true],
    ["icon.ico", true],
    ["x.avif", true],
    ["x.webp", true],
    ["anim.gif", true],
    ["png", false],
    ["archive.png.zip", false],
    ["data.bin", false],
  ])("%s: %s", (path, image) => {
    expect(isImagePath(path)).toBe(image);
  });
});
