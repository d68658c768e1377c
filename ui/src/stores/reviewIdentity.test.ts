import { describe, expect, it } from "vitest";
import type { DiffSource, RepoInfo } from "../backend/types";
import { initialSource } from "./initialSource";
import { reviewIdentity } from "./reviewIdentity";

describe("review identity", () => {
  const cases: Array<[DiffSource, string]> = [
    [{ kind: "workingTree" }, "/r/#working"],
    [{ kind: "commit", rev: "abc" }, "/r/#commit:abc"],
    [{ kind: "range", base: "main", head: "feat" }, "/r/#range:main...feat"],
    [{ kind: "branchVsBase", base: "origin/main" }, "/r/#branch:origin/main...HEAD"],
    [{ kind: "branchVsBase", base: null }, "/r/#branch:unselected...HEAD"],
  ];
  it.each(cases)("%j", (source, identity) => {
    expect(reviewIdentity("/r/", source)).toBe(identity);
  });
});

describe("initial source of an opened repository", () => {
  const repo = (over: Partial<RepoInfo>): RepoInfo => ({ root: "/r/", name: "r", branch: "main", head: "h1", isDirty: false, aheadOfUpstream: 0, ...over });
  const cases: Array<[string, RepoInfo, string | null, DiffSource]> = [
    ["dirty opens the working tree", repo({ isDirty: true, branch: "feature" }), "origin/main", { kind: "workingTree" }],
    ["no base opens the head commit", repo({}), null, { kind: "commit", rev: "h1" }],
    ["no head is HEAD", repo({ head: null }), null, { kind: "commit", rev: "HEAD" }],
    ["on the base branch via origin/", repo({}), "origin/main", { kind: "commit", rev: "h1" }],
    ["on the base branch by name", repo({}), "main", { kind: "commit", rev: "h1" }],
    ["on the base branch, no head", repo({ head: null }), "origin/main", { kind: "commit", rev: "HEAD" }],
    ["feature branch against its base", repo({ branch: "feature" }), "origin/main", { kind: "branchVsBase", base: "origin/main" }],
    ["detached against a base", repo({ branch: null }), "origin/main", { kind: "branchVsBase", base: "origin/main" }],
    ["upstream/ is not stripped", repo({}), "upstream/main", { kind: "branchVsBase", base: "upstream/main" }],
  ];
  it.each(cases)("%s", (_name, r, base, source) => {
    expect(initialSource(r, base)).toEqual(source);
  });
});
