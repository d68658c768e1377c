import { create } from "zustand";
import { getBackend } from "../backend/getBackend";
import { reuseUnchanged } from "../backend/diffWire";
import type { Backend, DiffModel, DiffSource, RepoInfo } from "../backend/types";
import { frameOfItsOwn } from "../lib/frames";
import { buildFileTree, treeFilePaths } from "../nav/fileTree";
import { resolveBaseBranch } from "./baseBranches";
import { initialSource } from "./initialSource";
import { useRepoStore } from "./repoStore";
import { reviewIdentity } from "./reviewIdentity";
import { failureText } from "./storage";

export interface DiffStoreState {
  root: string | null;
  source: DiffSource;
  diff: DiffModel | null;
  /**
   * The review left by a switch of source, still drawn while the new
   * source's diff loads: the screen goes from one diff to the next without
   * a skeleton in between. Null once the new diff or its failure is in.
   */
  leaving: LeavingReview | null;
  selectedPath: string | null;
  loading: boolean;
  refreshing: boolean;
  pendingChange: boolean;
  error: string | null;
  watching: boolean;
  /** Why the working tree is not watched, when starting the watch failed. */
  watchError: string | null;
  identity(): string;
  bindRepo(root: string): void;
  chooseInitialSource(repo: RepoInfo): Promise<void>;
  setSource(source: DiffSource): Promise<void>;
  loadDiff(options?: { silent?: boolean }): Promise<void>;
  selectPath(path: string | null): void;
  startWatch(): Promise<void>;
  stopWatch(): void;
  reset(): void;
}

export interface LeavingReview {
  /** Its review identity (see reviewIdentity), which its viewed marks are kept under. */
  review: string;
  diff: DiffModel;
  selectedPath: string | null;
}

const initial = {
  root: null,
  source: { kind: "workingTree" } as DiffSource,
  diff: null,
  leaving: null,
  selectedPath: null,
  loading: false,
  refreshing: false,
  pendingChange: false,
  error: null,
  watching: false,
  watchError: null,
};

export interface DiffStoreDeps {
  backend?: () => Promise<Backend>;
  resolveBase?: (root: string) => Promise<string | null>;
  /** Told of every working-tree change of the watched repository (an agent's commit or branch switch shows there first). */
  onTreeChange?: (root: string) => void;
  /** Resolves in a frame of its own (see frameOfItsOwn); a new repository's first diff waits for it. */
  afterDraw?: () => Promise<void>;
}

/**
 * The file shown once a diff is in. A new diff opens on the first file of the
 * tree's order. A reload keeps the file on screen: a renamed file is followed
 * to its new path, and a file the reload took away stays selected, its place
 * saying so, until the reader moves on.
 */
export function selectionAfterLoad(diff: DiffModel, kept: string | null): string | null {
  if (kept === null) return treeFilePaths(buildFileTree(diff.files))[0] ?? null;
  if (diff.files.some((f) => f.path === kept)) return kept;
  return diff.files.find((f) => f.oldPath === kept)?.path ?? kept;
}

export function createDiffStore(deps: DiffStoreDeps = {}) {
  const backend = deps.backend ?? getBackend;
  // The facade as last resolved, by the promise it came from.
  let facade: { from: Promise<Backend>; api: Backend } | null = null;
  const resolveBase = deps.resolveBase ?? resolveBaseBranch;
  const afterDraw = deps.afterDraw ?? frameOfItsOwn;

  return create<DiffStoreState>((set, get) => {
    // Only the newest load is applied; older answers arrive too late to matter.
    let loadSeq = 0;
    // Counts the reader's moves to another repository or source; an answer
    // asked for before the latest move is dropped.
    let moves = 0;
    // Set by a new repository until its first diff is asked for: the screen
    // that shows it is drawn in the same moment, and the two together are
    // more than a frame's work in the window.
    let opening = false;
    let unsubscribe: (() => void) | null = null;
    // The watch being started. A later start waits until it has settled, so
    // only one is ever in flight; a stop during it ends it as soon as it exists.
    let starting: { cancelled: boolean; settled: Promise<void> } | null = null;
    // Counts stops, so a start still waiting its turn yields to a later stop.
    let stops = 0;

    const endWatch = () => {
      stops++;
      if (starting) starting.cancelled = true;
      const stop = unsubscribe;
      unsubscribe = null;
      stop?.();
    };

    async function watchRoot(root: string, attempt: { cancelled: boolean }) {
      const end = await (
        await backend()
      ).onWorkingTreeChanged(root, () => {
        const state = get();
        if (state.source.kind !== "workingTree" || state.root !== root) return;
        set({ pendingChange: true });
        void state.loadDiff({ silent: true });
        deps.onTreeChange?.(root);
      });
      if (attempt.cancelled) {
        end();
        return;
      }
      unsubscribe = end;
      set({ watching: true, watchError: null });
    }

    return {
      ...initial,

      identity() {
        const { root, source } = get();
        return root === null ? "" : reviewIdentity(root, source);
      },

      bindRepo(root) {
        endWatch();
        loadSeq++;
        moves++;
        opening = true;
        set({
          root,
          source: { kind: "workingTree" },
          diff: null,
          leaving: null,
          selectedPath: null,
          pendingChange: false,
          error: null,
          loading: true,
          refreshing: false,
          watching: false,
          watchError: null,
        });
      },

      async chooseInitialSource(repo) {
        const asked = moves;
        const current = () => moves === asked && get().root === repo.root;
        let base: string | null = null;
        if (!repo.isDirty) {
          try {
            base = await resolveBase(repo.root);
          } catch (err) {
            if (!current()) return;
            set({ loading: false, refreshing: false, error: failureText(err) });
            throw err;
          }
        }
        if (!current()) return;
        await get().setSource(initialSource(repo, base));
      },

      async setSource(source) {
        moves++;
        const { diff, selectedPath, leaving, root, source: was } = get();
        // A switch during a switch keeps the review drawn before both.
        const left = diff && root !== null ? { review: reviewIdentity(root, was), diff, selectedPath } : leaving;
        set({ source, selectedPath: null, diff: null, leaving: left, pendingChange: false });
        await get().loadDiff();
        if (get().source !== source) return;
        if (source.kind === "workingTree") await get().startWatch();
        else get().stopWatch();
      },

      async loadDiff(options = {}) {
        const { root, source } = get();
        if (root === null) return;
        const seq = ++loadSeq;
        const first = opening;
        opening = false;
        if (options.silent) set({ refreshing: true });
        else set({ loading: true, error: null });

        let request: Promise<DiffModel>;
        // Once the facade is known the request leaves at once, before React
        // draws the switch, so the back end works while the page draws.
        const asked = backend();
        const api = facade?.from === asked ? facade.api : await asked;
        facade = { from: asked, api };
        switch (source.kind) {
          case "workingTree":
            request = api.workingTreeDiff(root);
            break;
          case "commit":
            request = api.commitDiff(root, source.rev);
            break;
          case "range":
            request = api.rangeDiff(root, source.base, source.head);
            break;
          case "branchVsBase":
            if (source.base === null) {
              if (seq === loadSeq) set({ diff: null, leaving: null, loading: false, refreshing: false });
              return;
            }
            request = api.rangeDiff(root, source.base, "HEAD");
            break;
        }

        try {
          const answer = await request;
          if (first) await afterDraw();
          if (seq !== loadSeq) return;
          // A diff of the same source is a reload; another source's never shares files.
          const diff = reuseUnchanged(get().diff, answer);
          const selectedPath = selectionAfterLoad(diff, get().selectedPath);
          set({ diff, leaving: null, selectedPath, loading: false, refreshing: false, pendingChange: false, error: null });
        } catch (err) {
          if (seq !== loadSeq) return;
          // The change stays unseen, but nothing is on its way any more.
          set({ leaving: null, loading: false, refreshing: false, pendingChange: false, error: failureText(err) });
        }
      },

      selectPath(path) {
        set({ selectedPath: path });
      },

      async startWatch() {
        const asked = stops;
        while (starting) await starting.settled;
        const root = get().root;
        if (stops !== asked || root === null || get().watching) return;
        const stop = unsubscribe;
        unsubscribe = null;
        stop?.();
        const attempt = { cancelled: false, settled: Promise.resolve() };
        const run = watchRoot(root, attempt);
        attempt.settled = run.then(
          () => {},
          () => {},
        );
        starting = attempt;
        try {
          await run;
        } catch (err) {
          // Shown where the watch state stands; the diff on screen stays usable.
          if (!attempt.cancelled && get().root === root) set({ watching: false, watchError: failureText(err) });
        } finally {
          if (starting === attempt) starting = null;
        }
      },

      stopWatch() {
        endWatch();
        set({ watching: false, watchError: null });
      },

      reset() {
        endWatch();
        loadSeq++;
        moves++;
        set({ ...initial });
      },
    };
  });
}

// An agent's commit or branch switch reaches the review as a working-tree change.
export const useDiffStore = createDiffStore({ onTreeChange: () => void useRepoStore.getState().refreshRepo() });
