// Flows that join the review on screen (repository and source of the diff
// store) to its viewed marks and its comments.
import type { StoreApi, UseBoundStore } from "zustand";
import type { DiffSource } from "../backend/types";
import { useCommentsStore, type CommentsStoreState } from "./commentsStore";
import { useDiffStore, type DiffStoreState } from "./diffStore";
import { useReviewedStore, type ReviewedStoreState } from "./reviewedStore";
import { reviewIdentity } from "./reviewIdentity";

type Store<T> = UseBoundStore<StoreApi<T>>;

export interface ReviewStores {
  diff: Store<DiffStoreState>;
  reviewed: Store<ReviewedStoreState>;
  comments: Store<CommentsStoreState>;
}

/** The identity of the review a diff store shows, or null without a repository. */
export function currentIdentity(state: Pick<DiffStoreState, "root" | "source">): string | null {
  return state.root === null ? null : reviewIdentity(state.root, state.source);
}

export function createReviewActions(stores: ReviewStores) {
  const { diff, reviewed, comments } = stores;
  return {
    /** Toggles the file's viewed mark in the review on screen; true when it is now viewed. */
    toggleViewed(path: string): boolean {
      const identity = currentIdentity(diff.getState());
      if (identity === null) return false;
      reviewed.getState().toggleViewed(identity, path);
      return reviewed.getState().isViewed(identity, path);
    },

    /** The open repository changed: comments of the old one go, and acknowledgements are listened for. */
    followRepo(root: string | null): Promise<void> {
      comments.getState().bindRepo(root);
      return comments.getState().ensureAckSubscription();
    },

    /** The review on screen changed: show its comments, then reload those the agent already holds. */
    followSource(root: string | null, source: DiffSource | null): Promise<void> {
      const identity = root === null || source === null ? null : reviewIdentity(root, source);
      comments.getState().bindSource(root, identity);
      return comments.getState().rehydrate(root, source);
    },

    /** Starts every queued delivery at once rather than one after another. */
    sendAll(): Promise<void> {
      const queued = comments.getState().comments.filter((c) => c.kind === "comment" && !c.sent);
      return Promise.all(queued.map((c) => comments.getState().sendComment(c.id))).then(() => {});
    },
  };
}

export const reviewActions = createReviewActions({ diff: useDiffStore, reviewed: useReviewedStore, comments: useCommentsStore });
