// Tells the back end the review on screen after every change, so an agent
// asking for the review state sees what the reader sees.
import type { StoreApi, UseBoundStore } from "zustand";
import { getBackend } from "../backend/getBackend";
import type { Backend, DiffSource, ReviewState } from "../backend/types";
import type { CommentsStoreState, LocalComment } from "./commentsStore";
import type { DiffStoreState } from "./diffStore";
import { currentIdentity } from "./reviewActions";
import type { ReviewedStoreState } from "./reviewedStore";

type Store<T> = UseBoundStore<StoreApi<T>>;

/** The state an agent is told; private notes never leave the page. */
export function reviewStateOf(root: string, source: DiffSource, viewed: readonly string[], totalFiles: number, comments: readonly LocalComment[]): ReviewState {
  return {
    repo: root,
    source,
    viewed: [...viewed],
    totalFiles,
    comments: comments
      .filter((c) => c.kind === "comment")
      .map((c) => ({ id: c.id, file: c.file, hunk: c.hunk, selection: c.selection, verdict: "comment", body: c.body, sent: c.sent })),
  };
}

export interface ReviewStatePushStores {
  diff: Store<DiffStoreState>;
  reviewed: Store<ReviewedStoreState>;
  comments: Store<CommentsStoreState>;
  backend?: () => Promise<Backend>;
}

const NONE: string[] = [];
const NO_COMMENTS: LocalComment[] = [];

/**
 * Pushes the review state whenever the repository, the source, the viewed
 * paths, the number of files or the comment list changes while a repository
 * is open. Not awaited; a failed push is ignored, and the next one carries the
 * then-current state. Answers the function that stops it.
 */
export function followReviewState({ diff, reviewed, comments, backend = getBackend }: ReviewStatePushStores): () => void {
  let last: unknown[] = [];
  const check = () => {
    const d = diff.getState();
    const identity = currentIdentity(d);
    if (d.root === null || identity === null) {
      last = [];
      return;
    }
    const viewed = reviewed.getState().byIdentity[identity] ?? NONE;
    const totalFiles = d.diff?.files.length ?? 0;
    // Until the comments follow a new source, the list on hand is the previous review's.
    const bound = comments.getState();
    const list = bound.identity === identity ? bound.comments : NO_COMMENTS;
    const inputs = [d.root, d.source, viewed, totalFiles, list];
    if (inputs.length === last.length && inputs.every((v, i) => v === last[i])) return;
    last = inputs;
    const state = reviewStateOf(d.root, d.source, viewed, totalFiles, list);
    void backend()
      .then((api) => api.pushReviewState(state))
      .catch(() => {});
  };
  const stops = [diff.subscribe(check), reviewed.subscribe(check), comments.subscribe(check)];
  check();
  return () => stops.forEach((stop) => stop());
}
