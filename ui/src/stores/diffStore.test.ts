import { describe, expect, it } from "vitest";
import { createIpcBridge } from "../backend/ipcBridge";
import { createMockBackend } from "../backend/mockIpc";
import type { Backend, DiffModel, FileDiff } from "../backend/types";
import { deferred } from "../testing/deferred";
import { FakeIpc } from "../testing/fakeIpc";
import { createDiffStore, selectionAfterLoad, type DiffStoreState } from "./diffStore";

const file = (path: string): FileDiff => ({ path, oldPath: null, status: "modified", binary: false, lang: null, adds: 1, dels: 0, hunks: [] });
const model = (...paths: string[]): DiffModel => ({ files: paths.map(file), totalAdds: paths.length, totalDels: 0 });

/** A back end whose diff and watch answers the test releases by hand. */
function controlled() {
  const diffs: Array<ReturnType<typeof deferred<DiffModel>>> = [];
  const calls: string[] = [];
  const watchers: Array<() => void> = [];
  let watchGate: ReturnType<typeof deferred<void>> | null = null;
  let unsubscribed = 0;
  const next = () => {
    const d = deferred<DiffModel>();
    diffs.push(d);
    return d.promise;
  };
  const backend: Backend = {
    ...createMockBackend({ instant: true }),
    workingTreeDiff: async (root) => (calls.push(`wt ${root}`), next()),
    commitDiff: async (root, rev) => (calls.push(`commit ${root} ${rev}`), next()),
    rangeDiff: async (root, base, head) => (calls.push(`range ${root} ${base} ${head}`), next()),
    onWorkingTreeChanged: async (_root, callback) => {
      calls.push("watch");
      if (watchGate) await watchGate.promise;
      watchers.push(callback);
      return () => {
        unsubscribed++;
      };
    },
  };
  return {
    backend,
    diffs,
    calls,
    watchers,
    gateWatch: () => (watchGate = deferred<void>()),
    unsubscribed: () => unsubscribed,
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("diff store", () => {
  it("asks the back end by source kind", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    const sources = [
      { kind: "commit", rev: "abc" },
      { kind: "range", base: "a", head: "b" },
      { kind: "branchVsBase", base: "origin/main" },
    ] as const;
    for (const s of sources) {
      const done = store.getState().setSource(s);
      await flush();
      c.diffs[c.diffs.length - 1].resolve(model("x"));
      await done;
    }
    expect(c.calls).toEqual(["commit /r/ abc", "range /r/ a b", "range /r/ origin/main HEAD"]);
  });

  it("a branch source without a base asks nothing", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    await store.getState().setSource({ kind: "branchVsBase", base: null });
    expect(c.calls).toEqual([]);
    expect(store.getState()).toMatchObject({ diff: null, loading: false, refreshing: false });
  });

  it("keeps the selected file across reloads while it exists", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    const load = store.getState().loadDiff();
    await flush();
    c.diffs[0].resolve(model("a", "b"));
    await load;
    expect(store.getState().selectedPath).toBe("a");
    store.getState().selectPath("b");
    const reload = store.getState().loadDiff({ silent: true });
    expect(store.getState().refreshing).toBe(true);
    await flush();
    c.diffs[1].resolve(model("a", "b", "c"));
    await reload;
    expect(store.getState().selectedPath).toBe("b");
    // A reload that takes the file away leaves it selected: its place says it left.
    const again = store.getState().loadDiff({ silent: true });
    await flush();
    c.diffs[2].resolve(model("c"));
    await again;
    expect(store.getState().selectedPath).toBe("b");
  });

  // what is selected, the new diff's files, the selection after the load
  it.each<[string, string | null, FileDiff[], string | null]>([
    ["a new diff opens on the tree's first file, folders first", null, [file("z.ts"), file("src/a.ts"), file("b.ts")], "src/a.ts"],
    ["an empty new diff selects nothing", null, [], null],
    ["a kept file stays", "b.ts", [file("a.ts"), file("b.ts")], "b.ts"],
    ["a renamed file is followed", "a.txt", [file("b.ts"), { ...file("c.txt"), status: "renamed", oldPath: "a.txt" }], "c.txt"],
    ["a file gone stays selected", "a.txt", [file("b.ts")], "a.txt"],
  ])("%s", (_, kept, files, want) => {
    expect(selectionAfterLoad({ files, totalAdds: 0, totalDels: 0 }, kept)).toBe(want);
  });

  it("applies a newly opened repository's first diff once a frame is drawn, and later loads at once", async () => {
    const c = controlled();
    const frames: Array<() => void> = [];
    const store = createDiffStore({ backend: async () => c.backend, afterDraw: () => new Promise<void>((r) => frames.push(r)) });
    store.getState().bindRepo("/r/");
    const load = store.getState().loadDiff();
    await flush();
    c.diffs[0].resolve(model("a"));
    await flush();
    expect(store.getState()).toMatchObject({ diff: null, loading: true });
    frames.shift()!();
    await load;
    expect(store.getState().diff?.files.map((f) => f.path)).toEqual(["a"]);
    const reload = store.getState().loadDiff({ silent: true });
    await flush();
    c.diffs[1].resolve(model("a", "b"));
    await reload;
    expect(store.getState().diff?.files.map((f) => f.path)).toEqual(["a", "b"]);
    expect(frames).toHaveLength(0);
  });

  it("applies only the newest of overlapping loads", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    const first = store.getState().loadDiff();
    const second = store.getState().loadDiff({ silent: true });
    await flush();
    c.diffs[1].resolve(model("new"));
    await second;
    c.diffs[0].resolve(model("old"));
    await first;
    expect(store.getState().diff?.files.map((f) => f.path)).toEqual(["new"]);
    expect(store.getState()).toMatchObject({ loading: false, refreshing: false });
  });

  it("drops a late answer for a source the reader has left", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    const wt = store.getState().setSource({ kind: "workingTree" });
    await flush();
    const commit = store.getState().setSource({ kind: "commit", rev: "abc" });
    await flush();
    c.diffs[1].resolve(model("commit-file"));
    await commit;
    c.diffs[0].reject("late failure");
    await wt;
    expect(store.getState()).toMatchObject({ error: null, source: { kind: "commit", rev: "abc" } });
    expect(store.getState().diff?.files[0].path).toBe("commit-file");
  });

  it("a failed load keeps the diff and reports the error text", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    const load = store.getState().loadDiff();
    await flush();
    c.diffs[0].resolve(model("a"));
    await load;
    const failed = store.getState().loadDiff({ silent: true });
    await flush();
    c.diffs[1].reject("unknown revision: nope");
    await failed;
    expect(store.getState()).toMatchObject({ error: "unknown revision: nope", loading: false, refreshing: false });
    expect(store.getState().diff?.files[0].path).toBe("a");
  });

  it("once the facade is known, a switch asks at once, before any later task; another facade is awaited and asked", async () => {
    const c = controlled();
    const other = controlled();
    let facade = Promise.resolve(c.backend);
    const store = createDiffStore({ backend: () => facade });
    store.getState().bindRepo("/r/");
    const first = store.getState().setSource({ kind: "commit", rev: "a" });
    await flush();
    c.diffs[0].resolve(model("a.c"));
    await first;
    // Still inside the click: nothing queued has run, React's drawing included.
    const second = store.getState().setSource({ kind: "commit", rev: "b" });
    expect(c.calls).toEqual(["commit /r/ a", "commit /r/ b"]);
    c.diffs[1].resolve(model("b.c"));
    await second;
    facade = Promise.resolve(other.backend);
    const third = store.getState().setSource({ kind: "commit", rev: "c" });
    await flush();
    other.diffs[0].resolve(model("c.c"));
    await third;
    expect(other.calls).toEqual(["commit /r/ c"]);
    expect(c.calls).toHaveLength(2);
    expect(store.getState().diff?.files[0].path).toBe("c.c");
  });

  describe("a switch of source keeps the review it leaves until the next one is in", () => {
    /** A store showing commit `a` with `a.c` selected, then switched to commit `b`, whose answer is still out. */
    async function switching() {
      const c = controlled();
      const store = createDiffStore({ backend: async () => c.backend });
      store.getState().bindRepo("/r/");
      const first = store.getState().setSource({ kind: "commit", rev: "a" });
      await flush();
      c.diffs[0].resolve(model("a.c", "shared.c"));
      await first;
      store.getState().selectPath("shared.c");
      const next = store.getState().setSource({ kind: "commit", rev: "b" });
      await flush();
      return { c, store, next, left: store.getState().leaving };
    }

    it("holds it apart from the live state while loading, and drops it with the answer", async () => {
      const { c, store, next, left } = await switching();
      // Keys, marks and the agent's view read the live state: no diff yet.
      expect(store.getState()).toMatchObject({ diff: null, selectedPath: null, loading: true, source: { kind: "commit", rev: "b" } });
      expect(left).toMatchObject({ review: "/r/#commit:a", selectedPath: "shared.c" });
      expect(left?.diff.files.map((f) => f.path)).toEqual(["a.c", "shared.c"]);
      c.diffs[1].resolve(model("b.c", "shared.c"));
      await next;
      // Another source's diff is not a reload: its first file is selected, none of the left files reused.
      expect(store.getState()).toMatchObject({ leaving: null, loading: false, selectedPath: "b.c" });
      expect(store.getState().diff?.files[1]).not.toBe(left?.diff.files[1]);
    });

    it("a failure drops it too, so the error stands alone", async () => {
      const { c, store, next } = await switching();
      c.diffs[1].reject("unknown revision: b");
      await next;
      expect(store.getState()).toMatchObject({ leaving: null, diff: null, loading: false, error: "unknown revision: b" });
    });

    it("a second switch before the answer keeps the review drawn before both; a reload or a new repository keeps none", async () => {
      const { c, store, left } = await switching();
      const third = store.getState().setSource({ kind: "commit", rev: "c" });
      await flush();
      expect(store.getState().leaving).toBe(left);
      c.diffs[2].resolve(model("c.c"));
      await third;
      const reload = store.getState().loadDiff({ silent: true });
      expect(store.getState().leaving).toBeNull();
      await flush();
      c.diffs[3].resolve(model("c.c"));
      await reload;
      store.getState().bindRepo("/other/");
      expect(store.getState()).toMatchObject({ leaving: null, diff: null });
    });
  });

  it("a working-tree change reloads silently, but not on a commit source", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    const wt = store.getState().setSource({ kind: "workingTree" });
    await flush();
    c.diffs[0].resolve(model("a"));
    await wt;
    expect(store.getState().watching).toBe(true);
    c.watchers[0]();
    expect(store.getState()).toMatchObject({ pendingChange: true, refreshing: true });
    await flush();
    c.diffs[1].resolve(model("a", "b"));
    await flush();
    expect(store.getState()).toMatchObject({ pendingChange: false, refreshing: false });

    const commit = store.getState().setSource({ kind: "commit", rev: "abc" });
    await flush();
    c.diffs[2].resolve(model("z"));
    await commit;
    expect(store.getState().watching).toBe(false);
    expect(c.unsubscribed()).toBe(1);
    c.watchers[0]();
    expect(c.diffs.length).toBe(3);
    expect(store.getState().pendingChange).toBe(false);
  });

  it("a watch that cannot start says why, without failing the source; a later start clears it", async () => {
    const c = controlled();
    let refuse: string | null = "inotify watch limit reached";
    const backend: Backend = {
      ...c.backend,
      onWorkingTreeChanged: async (root, callback) => {
        if (refuse) throw refuse;
        return c.backend.onWorkingTreeChanged(root, callback);
      },
    };
    const store = createDiffStore({ backend: async () => backend });
    store.getState().bindRepo("/r/");
    const wt = store.getState().setSource({ kind: "workingTree" });
    await flush();
    c.diffs[0].resolve(model("a"));
    await expect(wt).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ watching: false, watchError: "inotify watch limit reached" });

    refuse = null;
    const again = store.getState().setSource({ kind: "workingTree" });
    await flush();
    c.diffs[1].resolve(model("a"));
    await again;
    expect(store.getState()).toMatchObject({ watching: true, watchError: null });
  });

  it("a working-tree change tells the repository facts; a failed silent reload leaves no change pending", async () => {
    const c = controlled();
    const changed: string[] = [];
    const store = createDiffStore({ backend: async () => c.backend, onTreeChange: (root) => changed.push(root) });
    store.getState().bindRepo("/r/");
    const wt = store.getState().setSource({ kind: "workingTree" });
    await flush();
    c.diffs[0].resolve(model("a"));
    await wt;
    c.watchers[0]();
    expect(changed).toEqual(["/r/"]);
    expect(store.getState().pendingChange).toBe(true);
    await flush();
    c.diffs[1].reject("index.lock exists");
    await flush();
    expect(store.getState()).toMatchObject({ pendingChange: false, refreshing: false, error: "index.lock exists" });
    expect(store.getState().diff?.files[0].path).toBe("a");
  });

  it("starts one watch at a time and ends one stopped while starting", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend });
    store.getState().bindRepo("/r/");
    const gate = c.gateWatch();
    const first = store.getState().startWatch();
    const second = store.getState().startWatch();
    await flush();
    store.getState().stopWatch();
    gate.resolve();
    await Promise.all([first, second]);
    expect(c.calls.filter((x) => x === "watch")).toHaveLength(1);
    expect(c.unsubscribed()).toBe(1);
    expect(store.getState().watching).toBe(false);
  });

  it("a failed base detection clears loading, shows the error and rejects", async () => {
    const c = controlled();
    const store = createDiffStore({
      backend: async () => c.backend,
      resolveBase: async () => {
        throw "could not find remote origin";
      },
    });
    store.getState().bindRepo("/r/");
    expect(store.getState().loading).toBe(true);
    const repo = { root: "/r/", name: "r", branch: "feature", head: "h", isDirty: false, aheadOfUpstream: 0 };
    await expect(store.getState().chooseInitialSource(repo)).rejects.toBe("could not find remote origin");
    expect(store.getState()).toMatchObject({ loading: false, error: "could not find remote origin" });
  });

  it("opens a clean feature branch against its base", async () => {
    const c = controlled();
    const store = createDiffStore({ backend: async () => c.backend, resolveBase: async () => "origin/main" });
    store.getState().bindRepo("/r/");
    const choose = store.getState().chooseInitialSource({ root: "/r/", name: "r", branch: "feature", head: "h", isDirty: false, aheadOfUpstream: 0 });
    await flush();
    c.diffs[0].resolve(model());
    await choose;
    expect(store.getState().source).toEqual({ kind: "branchVsBase", base: "origin/main" });
    expect(store.getState().identity()).toBe("/r/#branch:origin/main...HEAD");
    expect(store.getState().selectedPath).toBeNull();
  });

  // The real desktop bridge over a back end whose watch registry, like the
  // real one, is ended by a single unwatch of its root.
  describe("while a watch of /a/ is still starting, the reader", () => {
    const cases: Array<{ name: string; then: (s: DiffStoreState) => void; watched: string[] }> = [
      { name: "stops it and starts again", then: (s) => (s.stopWatch(), void s.startWatch()), watched: ["/a/"] },
      { name: "stops it", then: (s) => s.stopWatch(), watched: [] },
      { name: "asks for it a second time", then: (s) => void s.startWatch(), watched: ["/a/"] },
      { name: "asks again, then stops", then: (s) => (void s.startWatch(), s.stopWatch()), watched: [] },
      { name: "moves to /b/ and its working tree", then: (s) => (s.bindRepo("/b/"), void s.setSource({ kind: "workingTree" })), watched: ["/b/"] },
      { name: "resets the store", then: (s) => s.reset(), watched: [] },
    ];
    it.each(cases)("$name: the back end watches $watched and only those changes reload", async ({ then, watched }) => {
      const ipc = new FakeIpc();
      ipc.answers.set("working_tree_diff", () => model("f"));
      const bridge = createIpcBridge(ipc);
      const store = createDiffStore({ backend: async () => bridge });
      store.getState().bindRepo("/a/");
      const release = ipc.hold("watch_working_tree");
      const first = store.getState().startWatch();
      await flush();
      then(store.getState());
      await flush();
      expect(ipc.commands().filter((c) => c === "watch_working_tree")).toHaveLength(1);
      release();
      await first;
      for (let i = 0; i < 5; i++) await flush();

      expect([...ipc.watched]).toEqual(watched);
      expect(store.getState().watching).toBe(watched.length > 0);
      for (const root of ["/a/", "/b/"]) {
        const before = ipc.sent.length;
        ipc.changeWorkingTree(root);
        await flush();
        const reloads = ipc.sent.slice(before).filter(([cmd]) => cmd === "working_tree_diff");
        expect(reloads).toEqual(watched.includes(root) ? [["working_tree_diff", JSON.stringify({ root })]] : []);
      }
    });
  });

  describe("a base branch of /a/ that arrives after the reader", () => {
    const cleanA = { root: "/a/", name: "a", branch: "feature", head: "h", isDirty: false, aheadOfUpstream: 0 };
    const dirtyB = { root: "/b/", name: "b", branch: "main", head: "h", isDirty: true, aheadOfUpstream: 0 };
    const moves: Array<{ name: string; move: (s: DiffStoreState) => Promise<void> | void; after: Partial<DiffStoreState> }> = [
      { name: "opened /b/", move: (s) => (s.bindRepo("/b/"), s.chooseInitialSource(dirtyB)), after: { root: "/b/", source: { kind: "workingTree" } } },
      {
        name: "picked a commit of /a/",
        move: (s) => s.setSource({ kind: "commit", rev: "c1" }),
        after: { root: "/a/", source: { kind: "commit", rev: "c1" } },
      },
      { name: "closed /a/", move: (s) => s.reset(), after: { root: null, source: { kind: "workingTree" }, loading: false } },
    ];
    const answers = [
      { answer: "a base", settle: (d: ReturnType<typeof deferred<string | null>>) => d.resolve("origin/main") },
      { answer: "a failure", settle: (d: ReturnType<typeof deferred<string | null>>) => d.reject("no remote origin") },
    ];
    const cases = moves.flatMap((m) => answers.map((a) => ({ ...m, ...a })));
    it.each(cases)("$name: $answer is dropped", async ({ move, settle, after }) => {
      const c = controlled();
      const base = deferred<string | null>();
      const store = createDiffStore({ backend: async () => c.backend, resolveBase: () => base.promise });
      store.getState().bindRepo("/a/");
      const choose = store.getState().chooseInitialSource(cleanA);
      const moved = move(store.getState());
      await flush();
      c.diffs.forEach((d) => d.resolve(model("x")));
      await moved;
      settle(base);
      await expect(choose).resolves.toBeUndefined();
      await flush();
      expect(c.calls.filter((call) => call.startsWith("range"))).toEqual([]);
      expect(store.getState()).toMatchObject({ ...after, error: null });
    });
  });

  describe("a successful load after a failed one clears the error", () => {
    const kinds = [{ silent: false }, { silent: true }];
    const cases = kinds.flatMap((failed) => kinds.map((succeeded) => ({ failed, succeeded })));
    it.each(cases)("failed silent=$failed.silent, then succeeded silent=$succeeded.silent", async ({ failed, succeeded }) => {
      const c = controlled();
      const store = createDiffStore({ backend: async () => c.backend });
      store.getState().bindRepo("/r/");
      const fail = store.getState().loadDiff(failed);
      await flush();
      c.diffs[0].reject("index is locked");
      await fail;
      expect(store.getState()).toMatchObject({ error: "index is locked", loading: false, refreshing: false });
      const load = store.getState().loadDiff(succeeded);
      await flush();
      c.diffs[1].resolve(model("a"));
      await load;
      expect(store.getState()).toMatchObject({ error: null, loading: false, refreshing: false });
      expect(store.getState().diff?.files[0].path).toBe("a");
    });
  });
});
