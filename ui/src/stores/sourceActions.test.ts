import { describe, expect, it } from "vitest";
import type { CommitInfo } from "../backend/types";
import { needsBase, sourceForKind, type SourceChoice } from "./sourceActions";

const commit = (id: string): CommitInfo => ({ id, shortId: id.slice(0, 7), summary: "s", authorName: "a", authorEmail: "a@x", timestamp: 0, parentIds: [] });
const choice: SourceChoice = { commits: [commit("c2"), commit("c1")], range: { base: "main", head: "topic" }, base: "origin/main" };

describe("sourceForKind", () => {
  it.each([
    { kind: "workingTree", with: choice, source: { kind: "workingTree" } },
    { kind: "commit", with: choice, source: { kind: "commit", rev: "c2" } },
    { kind: "commit", with: { ...choice, commits: [] }, source: { kind: "commit", rev: "HEAD" } },
    { kind: "range", with: choice, source: { kind: "range", base: "main", head: "topic" } },
    { kind: "branchVsBase", with: choice, source: { kind: "branchVsBase", base: "origin/main" } },
    { kind: "branchVsBase", with: { ...choice, base: null }, source: { kind: "branchVsBase", base: null } },
  ] as const)("$kind from $with.commits.length commits and base $with.base", ({ kind, with: c, source }) => {
    expect(sourceForKind(kind, c)).toEqual(source);
  });

  it("asks for the base branch only for a branch review or a range without a pair", () => {
    expect([needsBase("branchVsBase", choice.range), needsBase("range", null), needsBase("range", choice.range), needsBase("commit", null)]).toEqual([true, true, false, false]);
  });
});
