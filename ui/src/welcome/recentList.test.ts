import { describe, expect, it } from "vitest";
import type { RepoInfo } from "../backend/types";
import { aheadTitle, displayRoot, orderRecents, recentHint, welcomeKey } from "./recentList";

const repo = (name: string, isDirty = false, aheadOfUpstream: number | null = 0): RepoInfo => ({
  root: `/r/${name}/`,
  name,
  branch: "main",
  head: null,
  isDirty,
  aheadOfUpstream,
});

describe("recent list order", () => {
  it.each([
    ["a dirty one moves before two clean ones", [repo("a"), repo("b", true), repo("c")], ["b", "a", "c"], 1],
    ["commits ahead need attention; null counts as none", [repo("a", false, null), repo("b", false, 2), repo("c", true)], ["b", "c", "a"], 2],
    ["all clean: stored order, no divider", [repo("a"), repo("b")], ["a", "b"], null],
    ["all need attention: stored order, no divider", [repo("a", true), repo("b", false, 1)], ["a", "b"], null],
    ["one repository stored twice shows once, where it is newer", [repo("a"), repo("b", true), repo("a")], ["b", "a"], 1],
    ["empty", [], [], null],
  ])("%s", (_, recents, names, dividerAt) => {
    const ordered = orderRecents(recents);
    expect(ordered.rows.map((r) => r.name)).toEqual(names);
    expect(ordered.dividerAt).toBe(dividerAt);
  });
});

describe("recent list texts", () => {
  it.each([
    [1, "↑↓ / j k to move · ↵ to open"],
    [2, "↑↓ / j k to move · ↵ to open · 1–2 to jump"],
    [12, "↑↓ / j k to move · ↵ to open · 1–9 to jump"],
  ])("hint for %i rows", (rows, hint) => {
    expect(recentHint(rows)).toBe(hint);
  });

  it.each([
    ["/Users/me/code/app", "~/code/app"],
    ["/home/me/code/app/", "~/code/app/"],
    ["/Users/me", "~"],
    ["C:/Users/me/code/app", "C:/Users/me/code/app"],
    ["/Users/", "/Users/"],
    ["/srv/Users/me/app", "/srv/Users/me/app"],
  ])("root %s shows as %s", (root, shown) => {
    expect(displayRoot(root)).toBe(shown);
  });

  it.each([
    [1, "1 commit not pushed"],
    [2, "2 commits not pushed"],
  ])("ahead title for %i", (n, title) => {
    expect(aheadTitle(n)).toBe(title);
  });
});

describe("welcome keys", () => {
  it.each([
    ["ArrowDown", 0, 3, { kind: "move", index: 1 }],
    ["j", 2, 3, { kind: "move", index: 0 }],
    ["ArrowUp", 0, 3, { kind: "move", index: 2 }],
    ["k", 1, 3, { kind: "move", index: 0 }],
    ["Enter", 1, 3, { kind: "open", index: 1 }],
    ["3", 0, 3, { kind: "open", index: 2 }],
    ["4", 0, 3, null],
    ["0", 0, 3, null],
    ["x", 0, 3, null],
    ["j", 0, 0, null],
    ["Enter", 0, 0, null],
  ])("%s on row %i of %i", (key, active, count, action) => {
    expect(welcomeKey(key, active, count)).toEqual(action);
  });
});
