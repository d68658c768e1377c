import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { DiffModel, ReviewState } from "../backend/types";
import { installStorage, removeStorage } from "../testing/memoryStorage";
import { handAnsweredReviewBackend } from "../testing/reviewBackend";
import { createCommentsStore } from "./commentsStore";
import { createDiffStore } from "./diffStore";
import { createReviewActions } from "./reviewActions";
import { createReviewedStore } from "./reviewedStore";
import { followReviewState } from "./reviewStatePush";

const ROOT = "/r/";
const flush = () => new Promise((r) => setTimeout(r, 0));
const twoFiles = { files: [{ path: "a.ts" }, { path: "b.ts" }], totalAdds: 0, totalDels: 0 } as unknown as DiffModel;

beforeEach(() => void installStorage());
afterEach(() => removeStorage());

/** Real stores over a back end that records every pushed state and answers deliveries by hand. */
function setup(failPush = false) {
  const { backend, pushes } = handAnsweredReviewBackend();
  const states: ReviewState[] = [];
  backend.pushReviewState = async (state) => {
    states.push(state);
    if (failPush) throw "no bridge";
  };
  const stores = {
    diff: createDiffStore({ backend: async () => backend }),
    reviewed: createReviewedStore(),
    comments: createCommentsStore({ backend: async () => backend }),
  };
  const stop = followReviewState({ ...stores, backend: async () => backend });
  return { stores, states, pushes, stop, actions: createReviewActions(stores) };
}

describe("the pushed review state", () => {
  it("follows the repository, source, viewed paths and file count, and nothing without a repository", async () => {
    const { stores, states, actions } = setup();
    stores.diff.setState({ diff: twoFiles });
    await flush();
    expect(states).toEqual([]);

    stores.diff.setState({ root: ROOT, source: { kind: "workingTree" }, diff: twoFiles });
    actions.toggleViewed("b.ts");
    actions.toggleViewed("a.ts");
    stores.diff.setState({ source: { kind: "commit", rev: "abc" }, diff: null });
    // A change to nothing it carries pushes nothing.
    stores.diff.setState({ loading: true });
    await flush();
    expect(states.map(({ source, viewed, totalFiles }) => ({ source: source.kind, viewed, totalFiles }))).toEqual([
      { source: "workingTree", viewed: [], totalFiles: 2 },
      { source: "workingTree", viewed: ["b.ts"], totalFiles: 2 },
      { source: "workingTree", viewed: ["b.ts", "a.ts"], totalFiles: 2 },
      { source: "commit", viewed: [], totalFiles: 0 },
    ]);
    expect(states.every((s) => s.repo === ROOT)).toBe(true);
  });

  it("leaves notes out, and carries a comment unsent and then sent", async () => {
    const { stores, states, pushes } = setup();
    stores.diff.setState({ root: ROOT, source: { kind: "workingTree" }, diff: twoFiles });
    stores.comments.getState().bindRepo(ROOT);
    stores.comments.getState().bindSource(ROOT, `${ROOT}#working`);
    const comments = stores.comments.getState();
    comments.submitComment({ file: "a.ts", hunk: null, selection: null, kind: "note", body: "for me" });
    await flush();
    const delivered = comments.submitComment({ file: "a.ts", hunk: "@@ -1 +1 @@", selection: "x", kind: "comment", body: "rename" });
    await flush();
    pushes[0].answer.resolve(1);
    await delivered;
    await flush();

    const last = states[states.length - 1];
    const unsent = states.find((s) => s.comments.length === 1 && !s.comments[0].sent);
    expect(states.every((s) => s.comments.every((c) => c.body !== "for me"))).toBe(true);
    expect(unsent?.comments[0]).toMatchObject({ file: "a.ts", hunk: "@@ -1 +1 @@", selection: "x", verdict: "comment", body: "rename", sent: false });
    expect(last.comments).toEqual([{ ...unsent!.comments[0], sent: true }]);
    expect(states.indexOf(unsent!)).toBeLessThan(states.indexOf(last));
  });

  it("a new source is never pushed with the previous review's comments", async () => {
    const { stores, states, actions } = setup();
    stores.diff.setState({ root: ROOT, source: { kind: "workingTree" }, diff: twoFiles });
    // The inbox answers are never given: only the binding matters here.
    void actions.followRepo(ROOT);
    void actions.followSource(ROOT, { kind: "workingTree" });
    stores.comments.getState().addComment({ file: "a.ts", hunk: "@@ -1 +1 @@", selection: null, kind: "comment", body: "rename" });
    await flush();
    expect(states.at(-1)?.comments).toHaveLength(1);

    // The diff moves first; the comments follow a render later.
    stores.diff.setState({ source: { kind: "commit", rev: "abc" }, diff: null });
    void actions.followSource(ROOT, { kind: "commit", rev: "abc" });
    await flush();
    const commits = states.filter((s) => s.source.kind === "commit");
    expect(commits.length).toBeGreaterThan(0);
    expect(commits.every((s) => s.comments.length === 0)).toBe(true);
  });

  it("goes on after a failed push and stops when asked", async () => {
    const { stores, states, stop, actions } = setup(true);
    stores.diff.setState({ root: ROOT, source: { kind: "workingTree" }, diff: twoFiles });
    await flush();
    actions.toggleViewed("a.ts");
    await flush();
    expect(states.map((s) => s.viewed)).toEqual([[], ["a.ts"]]);
    stop();
    actions.toggleViewed("b.ts");
    await flush();
    expect(states).toHaveLength(2);
  });
});
