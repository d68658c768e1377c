import { create } from "zustand";
import { getBackend } from "../backend/getBackend";
import type { Backend, CommitInfo, Refs, RepoInfo } from "../backend/types";
import { failureText } from "./storage";

export interface RepoStoreState {
  repo: RepoInfo | null;
  recents: RepoInfo[];
  refs: Refs | null;
  commits: CommitInfo[];
  /** The history ended: the last page came back short. */
  commitsComplete: boolean;
  /** A page of commits is on its way; one at a time. */
  loadingCommits: boolean;
  loadingRepo: boolean;
  openingRoot: string | null;
  error: string | null;
  /** Why the last page of commits, the refs or the base-branch detection failed; each shows under its list. */
  commitsError: string | null;
  refsError: string | null;
  baseError: string | null;
  loadRecents(): Promise<void>;
  openRepo(path: string): Promise<RepoInfo | null>;
  pickAndOpen(): Promise<RepoInfo | null>;
  loadCommits(): Promise<void>;
  loadMoreCommits(): Promise<void>;
  /** Asks again for the page that failed: the first one, or the next. */
  retryCommits(): Promise<void>;
  loadRefs(): Promise<void>;
  /**
   * Asks the back end about the open repository again; when its head or
   * branch moved (an agent committed or switched branch), the first page of
   * commits and the refs load anew.
   */
  refreshRepo(): Promise<void>;
  closeRepo(): void;
}

export const COMMIT_PAGE = 50;

/** What is known about a repository's history until it is asked for. */
const NO_FACTS = { refs: null, commits: [], commitsComplete: false, loadingCommits: false, commitsError: null, refsError: null, baseError: null };

export function createRepoStore(backend: () => Promise<Backend> = getBackend) {
  return create<RepoStoreState>((set, get) => {
    // The page in flight; a newer first page or a closed repository replaces it, so its answer is dropped.
    let page: object | null = null;
    // The newest refresh; an older answer is dropped.
    let refreshSeq = 0;

    async function loadPage(after: string | undefined) {
      const repo = get().repo;
      if (!repo) return;
      const mine = {};
      page = mine;
      set({ loadingCommits: true, commitsError: null });
      const current = () => page === mine && get().repo === repo;
      try {
        const got = await (await backend()).listCommits(repo.root, COMMIT_PAGE, after);
        if (!current()) return;
        const commits = after === undefined ? got : [...get().commits, ...got];
        set({ commits, commitsComplete: got.length < COMMIT_PAGE, loadingCommits: false });
      } catch (err) {
        if (current()) set({ commitsError: failureText(err), loadingCommits: false });
      } finally {
        if (page === mine) page = null;
      }
    }

    /** Asks about the open repository; the answer is dropped once it is closed or another is open. */
    async function loadRefs() {
      const repo = get().repo;
      if (!repo) return;
      set({ refsError: null });
      try {
        const refs = await (await backend()).listRefs(repo.root);
        if (get().repo === repo) set({ refs });
      } catch (err) {
        if (get().repo === repo) set({ refsError: failureText(err) });
      }
    }

    return {
      repo: null,
      recents: [],
      refs: null,
      commits: [],
      commitsComplete: false,
      loadingCommits: false,
      loadingRepo: false,
      openingRoot: null,
      error: null,
      commitsError: null,
      refsError: null,
      baseError: null,

      async loadRecents() {
        try {
          set({ recents: await (await backend()).listRecentRepos() });
        } catch (err) {
          set({ error: failureText(err) });
        }
      },

      async openRepo(path) {
        if (get().loadingRepo) return null;
        set({ loadingRepo: true, openingRoot: path, error: null });
        try {
          const repo = await (await backend()).openRepo(path);
          page = null;
          set({ repo, loadingRepo: false, openingRoot: null, ...NO_FACTS });
          void get().loadCommits();
          void get().loadRefs();
          return repo;
        } catch (err) {
          set({ loadingRepo: false, openingRoot: null, error: `Could not open ${path}: ${failureText(err)}` });
          return null;
        }
      },

      async pickAndOpen() {
        let path: string | null;
        try {
          path = await (await backend()).pickRepoFolder();
        } catch (err) {
          set({ error: failureText(err) });
          return null;
        }
        return path === null ? null : get().openRepo(path);
      },

      loadCommits: () => loadPage(undefined),
      loadMoreCommits() {
        const { commits, commitsComplete } = get();
        if (page || commitsComplete || commits.length === 0) return Promise.resolve();
        return loadPage(commits[commits.length - 1].id);
      },
      retryCommits: () => (get().commits.length === 0 ? loadPage(undefined) : get().loadMoreCommits()),
      loadRefs,

      async refreshRepo() {
        const repo = get().repo;
        if (!repo) return;
        const seq = ++refreshSeq;
        let fresh: RepoInfo;
        try {
          fresh = await (await backend()).openRepo(repo.root);
        } catch {
          // The next working-tree change asks again.
          return;
        }
        if (seq !== refreshSeq || get().repo !== repo || fresh.root !== repo.root) return;
        if (fresh.head === repo.head && fresh.branch === repo.branch) return;
        page = null;
        set({ repo: fresh, ...NO_FACTS });
        void get().loadCommits();
        void loadRefs();
      },

      closeRepo() {
        page = null;
        set({ repo: null, error: null, ...NO_FACTS });
      },
    };
  });
}

export const useRepoStore = createRepoStore();
