import { describe, expect, it } from "vitest";
import type { FileDiff } from "../backend/types";
import { baseName, buildFileTree, dirName, flattenTree, reviewProgress, treeFilePaths, type FileTreeNode } from "./fileTree";

const f = (path: string, adds = 1, dels = 0): FileDiff => ({ path, oldPath: null, status: "modified", binary: false, lang: null, adds, dels, hunks: [] });

/** A compact picture of the tree: dirs as "name/ (files, +adds -dels)", files by name, indented by depth. */
function picture(nodes: FileTreeNode[]): string[] {
  return flattenTree(nodes, new Set()).map(
    (n) => "  ".repeat(n.depth) + (n.kind === "dir" ? `${n.name}/ [${n.path}] (${n.fileCount}, +${n.adds} -${n.dels})` : n.name),
  );
}

describe("file tree", () => {
  it("compacts a chain of single directories", () => {
    const tree = buildFileTree([f("src/app/main.ts"), f("src/app/util.ts")]);
    expect(picture(tree)).toEqual(["src/app/ [src/app] (2, +2 -0)", "  main.ts", "  util.ts"]);
  });

  it("puts directories before files, each sorted, and sums below", () => {
    const tree = buildFileTree([
      f("zeta.md"),
      f("src/b.ts", 2, 1),
      f("src/lib/x.ts", 3, 0),
      f("src/a.ts"),
      f("README.md"),
      f("docs/guide/intro.md", 1, 4),
      f("docs/api.md"),
    ]);
    expect(picture(tree)).toEqual([
      "docs/ [docs] (2, +2 -4)",
      "  guide/ [docs/guide] (1, +1 -4)",
      "    intro.md",
      "  api.md",
      "src/ [src] (3, +6 -1)",
      "  lib/ [src/lib] (1, +3 -0)",
      "    x.ts",
      "  a.ts",
      "  b.ts",
      "README.md",
      "zeta.md",
    ]);
    expect(treeFilePaths(tree)).toEqual(["docs/guide/intro.md", "docs/api.md", "src/lib/x.ts", "src/a.ts", "src/b.ts", "README.md", "zeta.md"]);
  });

  it("skips collapsed directories when flattening, never when listing paths", () => {
    const tree = buildFileTree([f("a/b/c.ts"), f("a/d.ts"), f("e.ts")]);
    const shown = flattenTree(tree, new Set(["a"])).map((n) => n.path);
    expect(shown).toEqual(["a", "e.ts"]);
    expect(treeFilePaths(tree)).toEqual(["a/b/c.ts", "a/d.ts", "e.ts"]);
  });

  it("an empty list gives no tree and a complete-looking but unfinished progress", () => {
    expect(buildFileTree([])).toEqual([]);
    expect(reviewProgress([], new Set())).toEqual({ reviewed: 0, total: 0, fraction: 1, complete: false });
  });

  it("counts viewed files that are in the diff", () => {
    expect(reviewProgress([f("a"), f("b")], new Set(["a", "gone"]))).toEqual({ reviewed: 1, total: 2, fraction: 0.5, complete: false });
    expect(reviewProgress([f("a")], new Set(["a"])).complete).toBe(true);
  });

  it.each([
    ["src/app/main.ts", "main.ts", "src/app"],
    ["main.ts", "main.ts", ""],
    ["a/", "", "a"],
  ])("splits %s", (path, base, dir) => {
    expect(baseName(path)).toBe(base);
    expect(dirName(path)).toBe(dir);
  });
});
