import { create } from "zustand";
import { getBackend } from "../backend/getBackend";
import type { Backend, CommitInfo, Refs, RepoInfo } from "../backend/types";
import { failureText } from "./storage";

export interface RepoStoreState {
  repo: RepoInfo | null;
  recents: RepoInfo[];
  refs: Refs | null;
  commits: CommitInfo[];
  loadingRepo: boolean;
  openingRoot: string | null;
  error: string | null;
  loadRecents(): Promise<void>;
  openRepo(path: string): Promise<RepoInfo | null>;
  pickAndOpen(): Promise<RepoInfo | null>;
  loadCommits(): Promise<void>;
  loadRefs(): Promise<void>;
  closeRepo(): void;
}

export const COMMIT_PAGE = 50;

export function createRepoStore(backend: () => Promise<Backend> = getBackend) {
  return create<RepoStoreState>((set, get) => {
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
          set({ repo, loadingRepo: false, openingRoot: null, commits: [], refs: null });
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

      loadCommits: () => loadForRepo(async (api, root) => ({ commits: await api.listCommits(root, COMMIT_PAGE) })),
      loadRefs: () => loadForRepo(async (api, root) => ({ refs: await api.listRefs(root) })),

      closeRepo() {
        set({ repo: null, refs: null, commits: [], error: null });
      },
    };
  });
}

export const useRepoStore = createRepoStore();
