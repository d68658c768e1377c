import { describe, expect, it } from "vitest";
import { createMockBackend } from "../backend/mockIpc";
import type { Backend } from "../backend/types";
import { createRepoStore, type RepoStoreState } from "./repoStore";

const flush = () => new Promise((r) => setTimeout(r, 0));
const demoCommit = { id: "", shortId: "", summary: "s", authorName: "A", authorEmail: "a@example.com", timestamp: 0, parentIds: [] };

describe("repository store", () => {
  it("opens, then loads 50 commits without a cursor and the refs", async () => {
    const asked: unknown[] = [];
    const mock = createMockBackend({ instant: true });
    const backend: Backend = {
      ...mock,
      listCommits: (root, limit, cursor) => (asked.push([root, limit, cursor]), mock.listCommits(root, limit, cursor)),
    };
    const store = createRepoStore(async () => backend);
    const repo = await store.getState().openRepo("/Users/demo/code/tavro/");
    expect(repo?.name).toBe("tavro");
    await flush();
    expect(asked).toEqual([["/Users/demo/code/tavro/", 50, undefined]]);
    expect(store.getState().commits).toHaveLength(30);
    expect(store.getState().refs?.tags).toHaveLength(4);
  });

  it("ignores a second open while one runs", async () => {
    let release!: () => void;
    const mock = createMockBackend({ instant: true });
    const backend: Backend = {
      ...mock,
      openRepo: (path) => new Promise((resolve) => (release = () => resolve(mock.openRepo(path)))),
    };
    const store = createRepoStore(async () => backend);
    const first = store.getState().openRepo("/a");
    await flush();
    expect(store.getState()).toMatchObject({ loadingRepo: true, openingRoot: "/a" });
    expect(await store.getState().openRepo("/b")).toBeNull();
    expect(store.getState().openingRoot).toBe("/a");
    release();
    expect((await first)?.root).toBe("/a");
    expect(store.getState()).toMatchObject({ loadingRepo: false, openingRoot: null });
  });

  it("a failed open keeps the repository and says what failed", async () => {
    const mock = createMockBackend({ instant: true });
    const store = createRepoStore(async () => ({ ...mock, openRepo: () => Promise.reject("not a git repository") }));
    store.setState({ repo: await mock.openRepo("/Users/demo/dotfiles/") });
    expect(await store.getState().openRepo("/tmp/x")).toBeNull();
    expect(store.getState().repo?.name).toBe("dotfiles");
    expect(store.getState().error).toBe("Could not open /tmp/x: not a git repository");
  });

  it("a cancelled folder dialog opens nothing", async () => {
    const mock = createMockBackend({ instant: true });
    const store = createRepoStore(async () => ({ ...mock, pickRepoFolder: async () => null }));
    expect(await store.getState().pickAndOpen()).toBeNull();
    expect(store.getState().loadingRepo).toBe(false);
  });

  it("a folder dialog that fails shows why and opens nothing", async () => {
    const mock = createMockBackend({ instant: true });
    const store = createRepoStore(async () => ({ ...mock, pickRepoFolder: () => Promise.reject("no display") }));
    expect(await store.getState().pickAndOpen()).toBeNull();
    expect(store.getState()).toMatchObject({ loadingRepo: false, repo: null, error: "no display" });
  });

  describe("commits and refs of /a/ that arrive after the reader", () => {
    const moves = [
      { name: "closed it", move: async () => {}, commits: [] as string[], refs: null as string[] | null },
      { name: "closed it and opened /b/", move: (s: RepoStoreState) => s.openRepo("/b/"), commits: ["b1"], refs: ["b-main"] },
    ];
    const answers = [
      { answer: "answers", fail: false },
      { answer: "failures", fail: true },
    ];
    const cases = moves.flatMap((m) => answers.map((a) => ({ ...m, ...a })));
    it.each(cases)("$name: the late $answer are dropped", async ({ move, fail, commits, refs }) => {
      const mock = createMockBackend({ instant: true });
      const late: Array<() => void> = [];
      const forA = <T>(root: string, value: T, ofB: T): Promise<T> =>
        root === "/a/" ? new Promise((resolve, reject) => late.push(() => (fail ? reject("repository is locked") : resolve(value)))) : Promise.resolve(ofB);
      const commit = (id: string) => ({ ...demoCommit, id });
      const backend: Backend = {
        ...mock,
        listCommits: (root) => forA(root, [commit("a1")], [commit("b1")]),
        listRefs: (root) => forA(root, { branches: ["a-main"], tags: [] }, { branches: ["b-main"], tags: [] }),
      };
      const store = createRepoStore(async () => backend);
      await store.getState().openRepo("/a/");
      await flush();
      store.getState().closeRepo();
      await move(store.getState());
      await flush();
      late.forEach((answer) => answer());
      await flush();
      expect(store.getState().commits.map((c) => c.id)).toEqual(commits);
      expect(store.getState().refs?.branches ?? null).toEqual(refs);
      expect(store.getState().error).toBeNull();
    });
  });
});
