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

describe("commit pages", () => {
  /** A store over a history of `total` commits whose answers wait until released, in order. */
  function paged(total: number) {
    const mock = createMockBackend({ instant: true, commits: total });
    const asked: Array<[string, number, string | undefined]> = [];
    const held: Array<() => void> = [];
    const backend: Backend = {
      ...mock,
      listCommits(root, limit, cursor) {
        asked.push([root, limit, cursor]);
        return new Promise((resolve, reject) => held.push(() => mock.listCommits(root, limit, cursor).then(resolve, reject)));
      },
    };
    const store = createRepoStore(async () => backend);
    const release = async () => {
      await flush();
      held.shift()?.();
      await flush();
    };
    return { store, asked, held, release, history: () => mock.listCommits("/r/", total) };
  }

  it.each([
    { name: "a history of 30 ends with its first page", total: 30, pages: [30] },
    { name: "a short third page ends it", total: 120, pages: [50, 100, 120] },
    { name: "a history of whole pages ends with an empty page", total: 100, pages: [50, 100, 100] },
  ])("$name", async ({ total, pages }) => {
    const { store, asked, release, history } = paged(total);
    const all = await history();
    await store.getState().openRepo("/r/");
    await flush();
    for (const [i, loaded] of pages.entries()) {
      if (i > 0) void store.getState().loadMoreCommits();
      expect(store.getState().loadingCommits).toBe(true);
      await release();
      expect(asked[i]).toEqual(["/r/", 50, i === 0 ? undefined : all[50 * i - 1].id]);
      expect(store.getState().commits.map((c) => c.id)).toEqual(all.slice(0, loaded).map((c) => c.id));
      expect(store.getState().loadingCommits).toBe(false);
    }
    expect(store.getState().commitsComplete).toBe(true);
    await store.getState().loadMoreCommits();
    expect(asked).toHaveLength(pages.length);
  });

  it("keeps one page in flight", async () => {
    const { store, asked, release } = paged(500);
    await store.getState().openRepo("/r/");
    await flush();
    void store.getState().loadMoreCommits();
    await release();
    void store.getState().loadMoreCommits();
    void store.getState().loadMoreCommits();
    await flush();
    expect(asked).toHaveLength(2);
    await release();
    expect(store.getState().commits).toHaveLength(100);
  });

  it("drops a page of the repository the reader left, and pages the new one", async () => {
    const { store, asked, held, release } = paged(500);
    await store.getState().openRepo("/a/");
    await flush();
    await release();
    void store.getState().loadMoreCommits();
    await store.getState().openRepo("/b/");
    await flush();
    // Answer /b/'s first page, then /a/'s late second one.
    held.reverse();
    await release();
    await release();
    expect(store.getState().commits).toHaveLength(50);
    expect(store.getState().loadingCommits).toBe(false);
    void store.getState().loadMoreCommits();
    await release();
    expect(asked.at(-1)?.[0]).toBe("/b/");
    expect(store.getState().commits).toHaveLength(100);
  });

  it("a failed page says why and the next trigger asks again", async () => {
    const mock = createMockBackend({ instant: true, commits: 500 });
    let fail = false;
    const store = createRepoStore(async () => ({
      ...mock,
      listCommits: (root, limit, cursor) => (fail ? Promise.reject("object not found") : mock.listCommits(root, limit, cursor)),
    }));
    await store.getState().openRepo("/r/");
    await flush();
    fail = true;
    await store.getState().loadMoreCommits();
    expect(store.getState()).toMatchObject({ commitsError: "object not found", loadingCommits: false, commitsComplete: false });
    expect(store.getState().commits).toHaveLength(50);
    fail = false;
    await store.getState().loadMoreCommits();
    expect(store.getState().commits).toHaveLength(100);
  });

  it("a failed first page, or failed refs, can be asked for again", async () => {
    const mock = createMockBackend({ instant: true });
    let fail: string | null = "revwalk failed";
    const store = createRepoStore(async () => ({
      ...mock,
      listCommits: (root, limit, cursor) => (fail ? Promise.reject(fail) : mock.listCommits(root, limit, cursor)),
      listRefs: (root) => (fail ? Promise.reject(fail) : mock.listRefs(root)),
    }));
    await store.getState().openRepo("/r/");
    await flush();
    expect(store.getState()).toMatchObject({ commits: [], commitsError: "revwalk failed", refs: null, refsError: "revwalk failed", error: null });
    fail = null;
    await Promise.all([store.getState().retryCommits(), store.getState().loadRefs()]);
    expect(store.getState()).toMatchObject({ commitsError: null, refsError: null });
    expect(store.getState().commits).toHaveLength(30);
    expect(store.getState().refs?.branches.length).toBeGreaterThan(0);
  });

  describe("refreshing the repository facts after a working-tree change", () => {
    /** The first open answers at once with head h1; every later one waits for `answer`. */
    function moving() {
      const mock = createMockBackend({ instant: true });
      const info = (root: string, head: string, branch: string | null) => ({ root, name: "r", branch, head, isDirty: true, aheadOfUpstream: 0 });
      const held: Array<(head: string, branch: string | null) => void> = [];
      let opens = 0;
      let pages = 0;
      let refs = 0;
      const store = createRepoStore(async () => ({
        ...mock,
        openRepo: (path) =>
          opens++ === 0 ? Promise.resolve(info(path, "h1", "main")) : new Promise((resolve) => held.push((head, branch) => resolve(info(path, head, branch)))),
        listCommits: (root, limit, cursor) => (pages++, mock.listCommits(root, limit, cursor)),
        listRefs: (root) => (refs++, mock.listRefs(root)),
      }));
      return { store, answer: (i: number, head: string, branch: string | null = "main") => held[i](head, branch), asked: () => ({ pages, refs }) };
    }

    it.each([
      ["the same head and branch reload nothing", "h1", "main", false],
      ["a new head (a commit) reloads the first page and the refs", "h2", "main", true],
      ["another branch reloads them", "h1", "feature", true],
    ])("%s", async (_name, head, branch, reloads) => {
      const m = moving();
      await m.store.getState().openRepo("/r/");
      await flush();
      const before = m.store.getState().repo;
      const refresh = m.store.getState().refreshRepo();
      await flush();
      m.answer(0, head, branch);
      await refresh;
      await flush();
      expect(m.asked()).toEqual(reloads ? { pages: 2, refs: 2 } : { pages: 1, refs: 1 });
      expect(m.store.getState().repo === before).toBe(!reloads);
      expect(m.store.getState().repo).toMatchObject({ head, branch });
      expect(m.store.getState().commits).toHaveLength(30);
    });

    it("drops an older refresh's answer and one for a repository the reader left", async () => {
      const m = moving();
      await m.store.getState().openRepo("/r/");
      await flush();
      const older = m.store.getState().refreshRepo();
      const newer = m.store.getState().refreshRepo();
      await flush();
      m.answer(1, "h1");
      m.answer(0, "h-old");
      await Promise.all([older, newer]);
      expect(m.store.getState().repo?.head).toBe("h1");

      const late = m.store.getState().refreshRepo();
      await flush();
      m.store.getState().closeRepo();
      m.answer(2, "h3");
      await late;
      expect(m.store.getState().repo).toBeNull();
      expect(m.asked()).toEqual({ pages: 1, refs: 1 });
    });
  });
});
