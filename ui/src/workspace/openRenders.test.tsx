// What each answer of an open, and a commit switch, redraws in the real
// workspace: its parts' Profilers (those of a benchmark build) count commits.
// And which files' line lists an open of many files reads.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { Backend, CommitInfo, FileDiff, RepoInfo } from "../backend/types";
import type { BenchHook } from "../app/benchProbe";

const gate = vi.hoisted(() => {
  process.env.VITE_TAVRO_BENCH = "1";
  const held = new Map<string, () => void>();
  return {
    held,
    /** Answers the call held under `name`. */
    release(name: string) {
      const go = held.get(name);
      if (!go) throw new Error(`nothing holds ${name}`);
      held.delete(name);
      go();
    },
    backend: null as Backend | null,
  };
});

vi.mock("../backend/getBackend", () => ({
  getBackend: () => Promise.resolve(gate.backend!),
  hasDesktopBridge: () => false,
}));

const { createMockBackend } = await import("../backend/mockIpc");
const { liveRoot } = await import("../testing/liveRoot");
const { diffModel, fileDiff } = await import("../testing/diffModels");
const { ReviewWorkspace } = await import("./ReviewWorkspace");
const { ThemeContext } = await import("../theme/ThemeProvider");
const { builtinThemes } = await import("../theme/themes");
const { useRepoStore } = await import("../stores/repoStore");
const { useDiffStore } = await import("../stores/diffStore");
const { shellActions } = await import("../stores/shellActions");
const { sourceActions } = await import("../stores/sourceActions");
const { reviewActions } = await import("../stores/reviewActions");

const file = (path: string, text: string) => fileDiff(path, text, { lang: "c" });
const model = diffModel;
const repo: RepoInfo = { root: "/w/big", name: "big", branch: "main", head: "c0", isDirty: true, aheadOfUpstream: null };
const commits: CommitInfo[] = ["c0", "c1"].map((id, i) => ({ id, summary: `commit ${i}`, author: "A", date: 1700000000 - i }) as unknown as CommitInfo);
const treeFiles = Array.from({ length: 40 }, (_, i) => file(`src/dir${i % 4}/f${i}.c`, `int b${i};`));

/** The mock back end, with the named calls held until released. */
function heldBackend(names: readonly string[]): Backend {
  const base = createMockBackend({ instant: true });
  const hold =
    <A extends unknown[], R>(name: string, answer: (...args: A) => Promise<R>) =>
    (...args: A) =>
      new Promise<R>((resolve, reject) => gate.held.set(name, () => answer(...args).then(resolve, reject)));
  const answers: Partial<Backend> = {
    openRepo: async () => repo,
    workingTreeDiff: async () => model(treeFiles),
    commitDiff: async (_root, rev) => (rev === "bad" ? Promise.reject("unknown revision: bad") : model([file(`c/${rev}.c`, `int ${rev};`)])),
    listCommits: async () => commits,
    listRefs: async () => ({ branches: ["main", "topic"], tags: [], remotes: [] }) as unknown as Awaited<ReturnType<Backend["listRefs"]>>,
    onWorkingTreeChanged: async () => () => {},
    listReviewComments: async () => [],
  };
  const backend = { ...base, ...answers } as Backend;
  for (const name of names) {
    const key = name as keyof Backend;
    (backend as unknown as Record<string, unknown>)[key] = hold(name, backend[key] as (...args: unknown[]) => Promise<unknown>);
  }
  return backend;
}

const hook: BenchHook = { renders: [], off: [] };
const counts = () => {
  const by: Record<string, number> = {};
  for (const r of hook.renders) by[r.id] = (by[r.id] ?? 0) + 1;
  hook.renders.length = 0;
  return by;
};
const settle = () => new Promise((r) => setTimeout(r, 20));

beforeAll(() => {
  (globalThis as { __tavroBench?: BenchHook }).__tavroBench = hook;
});
afterAll(() => {
  delete (globalThis as { __tavroBench?: BenchHook }).__tavroBench;
});

async function mountWorkspace() {
  const root = liveRoot();
  await root.render(
    <ThemeContext.Provider value={{ theme: builtinThemes[0], themes: builtinThemes, setThemeId: () => {} }}>
      <ReviewWorkspace onOpenSettings={() => {}} onSwitchRepo={() => {}} />
    </ThemeContext.Provider>,
  );
  return root;
}

describe("the workspace redraws only what an answer changes", () => {
  it("an open's answers after the diff leave the tree alone, and only the watch redraws the header", async () => {
    const later = ["listCommits", "listRefs", "onWorkingTreeChanged", "listReviewComments"] as const;
    gate.backend = heldBackend(later);
    const root = await mountWorkspace();
    await root.act(async () => {
      await useRepoStore.getState().openRepo(repo.root);
      shellActions.reviewOpened();
      await settle();
    });
    expect(useDiffStore.getState().diff?.files).toHaveLength(treeFiles.length);
    expect(counts().tree).toBeGreaterThan(0);

    const redrawn: Record<string, Record<string, number>> = {};
    for (const name of later) {
      await root.act(async () => {
        gate.release(name);
        await settle();
      });
      redrawn[name] = counts();
    }
    expect(useDiffStore.getState().watching).toBe(true);
    expect(useRepoStore.getState().refs).not.toBeNull();
    expect(useRepoStore.getState().commits).toHaveLength(2);
    const partsOf = (by: Record<string, number>) => Object.keys(by).filter((id) => id !== "workspace");
    expect(Object.fromEntries(later.map((name) => [name, partsOf(redrawn[name]).sort()]))).toEqual({
      listCommits: [],
      listRefs: [],
      onWorkingTreeChanged: ["header"],
      listReviewComments: [],
    });
    await root.unmount();
    sourceActions.closeReview();
  });

  it("a click on another commit redraws the picker, the tree and the diff, not the header", async () => {
    gate.backend = heldBackend([]);
    const root = await mountWorkspace();
    await root.act(async () => {
      await useRepoStore.getState().openRepo(repo.root);
      shellActions.reviewOpened();
      await settle();
      await sourceActions.chooseCommit("c0");
      await settle();
    });
    expect(useDiffStore.getState().selectedPath).toBe("c/c0.c");
    counts();
    await root.act(async () => {
      await sourceActions.chooseCommit("c1");
      await settle();
    });
    expect(useDiffStore.getState().selectedPath).toBe("c/c1.c");
    const by = counts();
    expect(by.header).toBeUndefined();
    expect(by.overlays ?? 0).toBeLessThanOrEqual(2);
    expect(by.tree).toBeGreaterThan(0);
    expect(by.diff).toBeGreaterThan(0);
    expect(by.picker).toBeGreaterThan(0);
    await root.unmount();
    sourceActions.closeReview();
  });
});

describe("a commit switch goes from one diff to the next", () => {
  it("keeps the left diff drawn, without the skeleton, until the next is in; a failed one shows its error alone", async () => {
    gate.backend = heldBackend(["commitDiff"]);
    const root = await mountWorkspace();
    const choose = async (rev: string) => {
      let done: Promise<void> = Promise.resolve();
      await root.act(async () => {
        done = sourceActions.chooseCommit(rev);
        await settle();
      });
      return async () =>
        root.act(async () => {
          gate.release("commitDiff");
          await done;
          await settle();
        });
    };
    await root.act(async () => {
      await useRepoStore.getState().openRepo(repo.root);
      shellActions.reviewOpened();
      await settle();
    });
    await (
      await choose("c0")
    )();
    expect(root.attributes("data-file")).toEqual(["c/c0.c"]);

    const answer = await choose("c1");
    const held = { testids: root.attributes("data-testid"), files: root.attributes("data-file"), stale: root.attributes("data-stale").length };
    // Keys and marks see no diff while the left one is only drawn.
    expect(useDiffStore.getState()).toMatchObject({ diff: null, selectedPath: null, loading: true });
    await answer();
    expect(held.testids).not.toContain("loading-skeleton");
    expect(held).toMatchObject({ files: ["c/c0.c"], stale: 2 });
    expect(root.attributes("data-file")).toEqual(["c/c1.c"]);
    expect(root.attributes("data-stale")).toEqual([]);

    await (
      await choose("bad")
    )();
    expect(root.attributes("data-testid")).toContain("diff-error");
    expect(root.attributes("data-file")).toEqual([]);
    expect(root.attributes("data-path")).toEqual([]);
    await root.unmount();
    sourceActions.closeReview();
  });
});

describe("a diff of many files with line lists read on demand", () => {
  // The desktop bridge parses a large diff's line lists on first read, so
  // building the tree, its sums, the progress and the viewed marks read those
  // of the file drawn and of no other. (This root has no layout: the tree draws no rows.)
  const reads: string[] = [];
  const deferred = (path: string): FileDiff => {
    const f = fileDiff(path, `b ${path}`, { adds: 3, dels: 2 });
    const { hunks } = f;
    Object.defineProperty(f, "hunks", {
      enumerable: true,
      get() {
        reads.push(path);
        return hunks;
      },
    });
    return f;
  };
  const many = Array.from({ length: 600 }, (_, i) => deferred(`pkg${i % 12}/mod${Math.floor(i / 12) % 5}/file${i}.ts`));

  it("reads only the drawn file's, through opening, selecting and marking viewed", async () => {
    gate.backend = { ...heldBackend([]), workingTreeDiff: async () => model(many) };
    const root = await mountWorkspace();
    await root.act(async () => {
      await useRepoStore.getState().openRepo(repo.root);
      shellActions.reviewOpened();
      await settle();
    });
    const first = useDiffStore.getState().selectedPath;
    expect(useDiffStore.getState().diff?.files).toHaveLength(many.length);
    expect(new Set(reads)).toEqual(new Set([first]));

    const other = many[137].path;
    await root.act(async () => {
      useDiffStore.getState().selectPath(other);
      await settle();
      reviewActions.toggleViewed(other);
      await settle();
    });
    expect(new Set(reads)).toEqual(new Set([first, other]));
    await root.unmount();
    sourceActions.closeReview();
  });
});
