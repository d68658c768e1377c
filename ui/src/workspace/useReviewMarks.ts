// The review screen's hold on the viewed marks and the comments of the review on screen.
import { useEffect, useMemo } from "react";
import { isScreenKey } from "../keys/keyEvents";
import { useKeys } from "../keys/shortcuts";
import { useDiffStore } from "../stores/diffStore";
import { reviewActions } from "../stores/reviewActions";
import { useReviewedStore } from "../stores/reviewedStore";

const NONE: string[] = [];

/**
 * Keeps the comment store bound to the open repository and the source on
 * screen. Closing a repository leaves the binding as it is, so reopening the
 * same one finds its notes and queued comments; opening another drops them.
 */
export function useReviewBinding(): void {
  const root = useDiffStore((s) => s.root);
  const source = useDiffStore((s) => s.source);
  // Declared first, so a new repository is bound before its first source.
  useEffect(() => {
    if (root !== null) void reviewActions.followRepo(root);
  }, [root]);
  useEffect(() => {
    if (root !== null) void reviewActions.followSource(root, source);
  }, [root, source]);
}

/** The viewed paths of the review `identity`. */
export function useViewedSet(identity: string): ReadonlySet<string> {
  const paths = useReviewedStore((s) => s.byIdentity[identity] ?? NONE);
  return useMemo(() => new Set(paths), [paths]);
}

/** Cmd+Z or Ctrl+Z without Shift, left to the screen: text fields keep their own undo, dialogs and menus their keys. */
export function isUndoViewedKey(event: Pick<KeyboardEvent, "key" | "metaKey" | "ctrlKey" | "shiftKey" | "target" | "defaultPrevented">): boolean {
  return (event.metaKey || event.ctrlKey) && !event.shiftKey && (event.key === "z" || event.key === "Z") && isScreenKey(event);
}

/** Undoes the last viewed-mark change on Cmd+Z or Ctrl+Z, whatever the key mode. */
export function useUndoViewedKey(): void {
  useKeys("screen", (event) => {
    if (!isUndoViewedKey(event)) return false;
    useReviewedStore.getState().undo();
    return true;
  });
}
