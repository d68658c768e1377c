import { describe, expect, it } from "vitest";
import { createMockBackend } from "../backend/mockIpc";
import type { Backend, DiffOpenRequest, DiffSource, RepoInfo } from "../backend/types";
import { deferred } from "../testing/deferred";
import { createDiffStore } from "./diffStore";
import { createRepoStore } from "./repoStore";
import { createShellActions, listenForOpenDiff, OPEN_DIFF_FAILED, OPEN_DIFF_SUPERSEDED } from "./shellActions";

const ROOT = "/r/app/";
const repoInfo: RepoInfo = { root: ROOT, name: "app", branch: "main", head: "abc", isDirty: true, aheadOfUpstream: null };

function setup(over: Partial<Backend> = {}) {
  const answers: Array<[string, string | undefined]> = [];
  const backend: Backend = {
    ...createMockBackend({ instant: true }),
    openRepo: async (path) => {
      if (path !== ROOT) throw "not a git repository";
      return { ...repoInfo };
    },
    onWorkingTreeChanged: async () => () => {},
    completeOpenDiff: async (requestId, error) => void answers.push([requestId, error]),
    ...over,
  };
  const repo = createRepoStore(async () => backend);
  const diff = createDiffStore({ backend: async () => backend, resolveBase: async () => null });
  const actions = createShellActions({ repo, diff });
  let shown = 0;
  const open = (repoPath: string, source: DiffSource = { kind: "workingTree" }) =>
    actions.answerOpenDiff(backend, { requestId: "q1", repo: repoPath, source }, () => shown++);
  return { backend, repo, diff, actions, answers, open, shown: () => shown };
}

describe("open-diff requests", () => {
  it("opens the repository and source, shows the review, then answers without an error", async () => {
    const s = setup();
    await s.open(ROOT, { kind: "commit", rev: "abc" });
    expect(s.answers).toEqual([["q1", undefined]]);
    expect(s.shown()).toBe(1);
    expect(s.diff.getState()).toMatchObject({ root: ROOT, source: { kind: "commit", rev: "abc" } });
  });

  const workingTree: DiffSource = { kind: "workingTree" };
  it.each([
    ["a folder outside any repository", {}, "/tmp/x/", workingTree, "Could not open /tmp/x/: not a git repository"],
    ["an unknown revision", { commitDiff: () => Promise.reject("unknown revision nope") }, ROOT, { kind: "commit", rev: "nope" }, "unknown revision nope"],
  ] as Array<[string, Partial<Backend>, string, DiffSource, string]>)(
    "answers %s once, with its text, and leaves the screen",
    async (_, over, path, source, error) => {
      const s = setup(over);
      await s.open(path, source);
      expect(s.answers).toEqual([["q1", error]]);
      expect(s.shown()).toBe(0);
    },
  );

  it("shows a working tree whose watch cannot start and answers without an error; the store says why it is not watched", async () => {
    const s = setup({ onWorkingTreeChanged: () => Promise.reject(new Error("inotify: no space")) });
    await s.open(ROOT);
    expect(s.answers).toEqual([["q1", undefined]]);
    expect(s.shown()).toBe(1);
    expect(s.diff.getState()).toMatchObject({ watching: false, watchError: "inotify: no space" });
  });

  it("answers a request that finds another open running with the fixed text, even after an earlier failure", async () => {
    const gate = deferred<RepoInfo>();
    const s = setup();
    await s.open("/tmp/x/"); // leaves an error in the store
    s.backend.openRepo = () => gate.promise;
    const first = s.repo.getState().openRepo(ROOT);
    await s.open(ROOT);
    expect(s.answers[1]).toEqual(["q1", OPEN_DIFF_FAILED]);
    gate.resolve({ ...repoInfo });
    await first;
  });

  it("answers a request that a later one replaced while its diff loaded with an error, and the later one with success", async () => {
    const first = deferred<never>();
    const s = setup({ commitDiff: (_root, rev) => (rev === "old" ? first.promise : createMockBackend({ instant: true }).commitDiff(ROOT, rev)) });
    const ask = (requestId: string, rev: string) => s.actions.answerOpenDiff(s.backend, { requestId, repo: ROOT, source: { kind: "commit", rev } }, () => {});
    const a = ask("a", "old");
    await new Promise((r) => setTimeout(r, 0));
    await ask("b", "new");
    first.reject("too late");
    await a;
    expect(s.answers).toEqual([
      ["b", undefined],
      ["a", OPEN_DIFF_SUPERSEDED],
    ]);
    expect(s.diff.getState().source).toEqual({ kind: "commit", rev: "new" });
  });

  it.each([
    ["still shown: reviews it", true, true, ROOT],
    ["left for another screen: closes it again and switches nothing", false, false, null],
  ])("an open the welcome screen started that ends with the screen %s", async (_, shown, reviewed, bound) => {
    const s = setup();
    const done = await s.actions.openFromWelcome(
      () => s.repo.getState().openRepo(ROOT),
      () => shown,
    );
    expect(done).toBe(reviewed);
    expect(s.repo.getState().repo?.root ?? null).toBe(bound);
    expect(s.diff.getState().root).toBe(bound);
  });

  it("ignores a failing answer", async () => {
    const s = setup({ completeOpenDiff: () => Promise.reject("gone") });
    await expect(s.open(ROOT)).resolves.toBeUndefined();
  });

  it("reviews what the welcome screen opened, only when something is open", async () => {
    const s = setup();
    expect(s.actions.reviewOpened()).toBe(false);
    await s.repo.getState().openRepo(ROOT);
    expect(s.actions.reviewOpened()).toBe(true);
    expect(s.diff.getState().root).toBe(ROOT);
  });
});

describe("open-diff listening", () => {
  /** A back end whose subscription resolves only when `subscribed` is released. */
  function listeningBackend() {
    const subscribed = deferred<void>();
    const listeners = new Set<(r: DiffOpenRequest) => void>();
    let ready = 0;
    const backend = {
      ...createMockBackend({ instant: true }),
      async onOpenDiff(cb: (r: DiffOpenRequest) => void) {
        await subscribed.promise;
        listeners.add(cb);
        return () => listeners.delete(cb);
      },
      openDiffListenerReady: async () => void ready++,
    } as Backend;
    return { backend, subscribed, listeners, ready: () => ready };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it("under a mount undone at once and made again, one listener answers each request and ready is said once", async () => {
    const b = listeningBackend();
    const handled: string[] = [];
    const onRequest = (_: Backend, r: DiffOpenRequest) => handled.push(r.requestId);
    const stopFirst = listenForOpenDiff(async () => b.backend, onRequest);
    stopFirst();
    const stopSecond = listenForOpenDiff(async () => b.backend, onRequest);
    b.subscribed.resolve();
    await settle();
    expect(b.listeners.size).toBe(1);
    expect(b.ready()).toBe(1);
    b.listeners.forEach((cb) => cb({ requestId: "q1", repo: ROOT, source: { kind: "workingTree" } }));
    expect(handled).toEqual(["q1"]);
    stopSecond();
    expect(b.listeners.size).toBe(0);
  });
});
