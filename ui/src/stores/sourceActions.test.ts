import { describe, expect, it } from "vitest";
import { createMockBackend } from "../backend/mockIpc";
import type { Backend, Refs, RepoInfo } from "../backend/types";
import { deferred } from "../testing/deferred";
import { createDiffStore } from "./diffStore";
import { createRepoStore } from "./repoStore";
import { createSourceActions, defaultRange } from "./sourceActions";

const repoInfo: RepoInfo = { root: "/r/", name: "r", branch: "main", head: "abc", isDirty: false, aheadOfUpstream: null };

async function setup(resolveBase: (root: string) => Promise<string | null>) {
  const fake = createMockBackend({ instant: true });
  const backend: Backend = { ...fake, openRepo: async () => ({ ...repoInfo }), onWorkingTreeChanged: async () => () => {} };
  const repo = createRepoStore(async () => backend);
  const diff = createDiffStore({ backend: async () => backend, resolveBase });
  await repo.getState().openRepo("/r/");
  await repo.getState().loadCommits();
  diff.getState().bindRepo(repoInfo.root);
  const remembered: Array<[string, string]> = [];
  const actions = createSourceActions({ diff, repo, resolveBase, rememberBase: (root, base) => remembered.push([root, base]) });
  return { repo, diff, actions, remembered };
}

const range = { base: "main", head: "v1" };

describe("source actions", () => {
  it("gives each kind the values its picker holds", async () => {
    const { repo, diff, actions } = await setup(async () => "origin/main");
    const firstCommit = repo.getState().commits[0].id;
    const cases = [
      ["workingTree", { kind: "workingTree" }],
      ["commit", { kind: "commit", rev: firstCommit }],
      ["range", { kind: "range", base: "main", head: "v1" }],
      ["branchVsBase", { kind: "branchVsBase", base: "origin/main" }],
    ] as const;
    for (const [kind, want] of cases) {
      await actions.chooseKind(kind, range);
      expect(diff.getState().source, kind).toEqual(want);
    }
  });

  it("drops a base branch that resolves after a later choice", async () => {
    const base = deferred<string | null>();
    const { diff, actions } = await setup(() => base.promise);
    const branch = actions.chooseKind("branchVsBase", range);
    await actions.chooseKind("range", range);
    base.resolve("origin/main");
    await branch;
    expect(diff.getState().source).toEqual({ kind: "range", ...range });
  });

  it("asks the reader for a base when detection fails, says why, and forgets it once a base is chosen", async () => {
    const { diff, repo, actions } = await setup(async () => {
      throw "boom";
    });
    await actions.chooseKind("branchVsBase", range);
    expect(diff.getState().source).toEqual({ kind: "branchVsBase", base: null });
    expect(repo.getState().baseError).toBe("boom");
    await actions.chooseBase("feature");
    expect(repo.getState().baseError).toBeNull();
  });

  it("remembers a chosen base for the repository and diffs against it", async () => {
    const { diff, actions, remembered } = await setup(async () => null);
    await actions.chooseBase("feature");
    expect(remembered).toEqual([["/r/", "feature"]]);
    expect(diff.getState().source).toEqual({ kind: "branchVsBase", base: "feature" });
  });

  it("diffs a picked range end only while a range is on screen", async () => {
    const { diff, actions } = await setup(async () => null);
    await actions.chooseKind("workingTree", range);
    await actions.chooseRange({ base: "a", head: "b" });
    expect(diff.getState().source).toEqual({ kind: "workingTree" });
    await actions.chooseKind("range", range);
    await actions.chooseRange({ base: "a", head: "b" });
    expect(diff.getState().source).toEqual({ kind: "range", base: "a", head: "b" });
  });

  it("closes the review: no repository, the diff store back to its start", async () => {
    const { repo, diff, actions } = await setup(async () => null);
    await actions.chooseKind("range", range);
    actions.closeReview();
    expect(repo.getState().repo).toBeNull();
    expect(diff.getState().root).toBeNull();
    expect(diff.getState().source).toEqual({ kind: "workingTree" });
  });
});

describe("defaultRange", () => {
  const refs = (branches: string[], tags: string[] = []): Refs => ({ branches, tags });
  it.each([
    [refs(["feature", "main"], ["v1"]), "main", { base: "feature", head: "main" }],
    [refs(["main"], ["v1"]), "main", { base: "v1", head: "main" }],
    [refs(["main"]), "main", { base: "main", head: "main" }],
    [refs(["main", "feature"]), null, { base: "main", head: "HEAD" }],
    [null, null, { base: "HEAD", head: "HEAD" }],
  ])("%o on %s", (r, branch, want) => {
    expect(defaultRange(r, branch)).toEqual(want);
  });
});
