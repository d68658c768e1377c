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
  loadRecents(): Promise<void>;
  openRepo(path: string): Promise<RepoInfo | null>;
  pickAndOpen(): Promise<RepoInfo | null>;
  loadCommits(): Promise<void>;
  loadMoreCommits(): Promise<void>;
  loadRefs(): Promise<void>;
  closeRepo(): void;
}

export const COMMIT_PAGE = 50;

export function createRepoStore(backend: () => Promise<Backend> = getBackend) {
  return create<RepoStoreState>((set, get) => {
    // The page in flight; a newer first page or a closed repository replaces it, so its answer is dropped.
    let page: object | null = null;

    async function loadPage(after: string | undefined) {
      const repo = get().repo;
      if (!repo) return;
      const mine = {};
      page = mine;
      set({ loadingCommits: true });
      const current = () => page === mine && get().repo === repo;
      try {
        const got = await (await backend()).listCommits(repo.root, COMMIT_PAGE, after);
        if (!current()) return;
        const commits = after === undefined ? got : [...get().commits, ...got];
        set({ commits, commitsComplete: got.length < COMMIT_PAGE, loadingCommits: false });
      } catch (err) {
        if (current()) set({ error: failureText(err), loadingCommits: false });
      } finally {
        if (page === mine) page = null;
      }
    }

    /** Asks about the open repository; the answer is dropped once it is closed or another is open. */
    async function loadForRepo(ask: (api: Backend, root: string) => Promise<Partial<RepoStoreState>>) {
      const repo = get().repo;
      if (!repo) return;
      try {
        const answer = await ask(await backend(), repo.root);
        if (get().repo === repo) set(answer);
      } catch (err) {
        if (get().repo === repo) set({ error: failureText(err) });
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
          set({ repo, loadingRepo: false, openingRoot: null, commits: [], commitsComplete: false, loadingCommits: false, refs: null });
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
      loadRefs: () => loadForRepo(async (api, root) => ({ refs: await api.listRefs(root) })),

      closeRepo() {
        page = null;
        set({ repo: null, refs: null, commits: [], commitsComplete: false, loadingCommits: false, error: null });
      },
    };
  });
}

export const useRepoStore = createRepoStore();
