// Flows of the application shell that join the repository and the diff:
// reviewing what the welcome screen opened, and answering agents' open-diff requests.
import type { StoreApi, UseBoundStore } from "zustand";
import type { Backend, DiffOpenRequest } from "../backend/types";
import { useDiffStore, type DiffStoreState } from "./diffStore";
import { useRepoStore, type RepoStoreState } from "./repoStore";
import { failureText } from "./storage";

type Store<T> = UseBoundStore<StoreApi<T>>;

export interface ShellStores {
  repo: Store<RepoStoreState>;
  diff: Store<DiffStoreState>;
}

export const OPEN_DIFF_FAILED = "Tavro could not open that repository";
export const OPEN_DIFF_SUPERSEDED = "A later request to open a diff replaced this one";

export function createShellActions({ repo, diff }: ShellStores) {
  // The latest open-diff request; an earlier one still running has been replaced.
  let latestRequest = 0;
  return {
    /**
     * Runs an open the welcome screen started and reviews its repository, but
     * only while that screen is still `shown`: once the reader has moved on,
     * the opened repository is closed again and nothing switches screens.
     */
    async openFromWelcome(open: () => Promise<unknown>, shown: () => boolean): Promise<boolean> {
      if (!(await open())) return false;
      if (shown()) return this.reviewOpened();
      repo.getState().closeRepo();
      return false;
    },

    /** Binds the repository just opened and starts on its first source; false without one. */
    reviewOpened(): boolean {
      const opened = repo.getState().repo;
      if (!opened) return false;
      const d = diff.getState();
      d.bindRepo(opened.root);
      // A failed base detection lands in the diff store's error.
      d.chooseInitialSource(opened).catch(() => {});
      return true;
    },

    /**
     * Opens what an agent asked for and answers it exactly once: without an
     * error when the diff is on screen, else with the reason.
     */
    async answerOpenDiff(api: Backend, request: DiffOpenRequest, showReview: () => void): Promise<void> {
      const answer = (error?: string) => api.completeOpenDiff(request.requestId, error).catch(() => {});
      const mine = ++latestRequest;
      const replaced = () => mine !== latestRequest;
      try {
        // An open already running keeps the store busy; its outcome is not this request's.
        const busy = repo.getState().loadingRepo;
        const opened = await repo.getState().openRepo(request.repo);
        if (!opened) return answer((!busy && repo.getState().error) || OPEN_DIFF_FAILED);
        if (replaced()) return answer(OPEN_DIFF_SUPERSEDED);
        const d = diff.getState();
        d.bindRepo(opened.root);
        await d.setSource(request.source);
        // What is on screen now is the later request's diff, not this one's.
        if (replaced()) return answer(OPEN_DIFF_SUPERSEDED);
        const error = diff.getState().error;
        if (error) return answer(error);
        showReview();
        return answer();
      } catch (err) {
        return answer(failureText(err));
      }
    },
  };
}

export const shellActions = createShellActions({ repo: useRepoStore, diff: useDiffStore });

/**
 * Subscribes to open-diff requests and only then tells the back end the UI
 * listens. The returned stop also covers a subscription still being made, so
 * a mount undone at once (React's strict mode) leaves no listener behind and
 * does not declare itself ready.
 */
export function listenForOpenDiff(backend: () => Promise<Backend>, onRequest: (api: Backend, request: DiffOpenRequest) => void): () => void {
  let live = true;
  let unsubscribe: (() => void) | null = null;
  void (async () => {
    try {
      const api = await backend();
      const off = await api.onOpenDiff((request) => onRequest(api, request));
      if (!live) return off();
      unsubscribe = off;
      await api.openDiffListenerReady();
    } catch (err) {
      console.error("[open-diff] listening failed:", failureText(err));
    }
  })();
  return () => {
    live = false;
    unsubscribe?.();
    unsubscribe = null;
  };
}
