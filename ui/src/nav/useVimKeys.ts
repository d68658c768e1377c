import { useEffect, useRef } from "react";
import {
  dispatchIntent,
  initialVimKeyState,
  isEditableTarget,
  pendingKeysText,
  PREFIX_TIMEOUT_MS,
  reduceVimKey,
  toKeyStroke,
  whichKeyPrefix,
  type KeyMode,
  type VimActions,
  type VimKeyState,
} from "./vimKeys";

/** Runs the vim key machine on the window's key presses while enabled. */
export function useVimKeys(actions: VimActions, enabled: boolean, mode: KeyMode): void {
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const stateRef = useRef<VimKeyState>(initialVimKeyState);
  const timerRef = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const state = stateRef.current;
    stateRef.current = { ...state, mode };
    if (mode === "normal" && state.pending === null) {
      actionsRef.current.whichKey(null);
      actionsRef.current.pending(state.count);
    }
  }, [mode]);

  useEffect(() => {
    if (!enabled) return;
    const cancelTimer = () => {
      if (timerRef.current !== null) clearTimeout(timerRef.current);
      timerRef.current = null;
    };
    const onKey = (event: KeyboardEvent) => {
      const lower = event.key.toLowerCase();
      if ((event.metaKey || event.ctrlKey) && (lower === "k" || lower === "z")) return;
      if (stateRef.current.mode === "normal" && isEditableTarget(event.target)) return;

      const [next, intent] = reduceVimKey(stateRef.current, toKeyStroke(event));
      stateRef.current = next;
      const act = actionsRef.current;
      act.whichKey(whichKeyPrefix(next.pending));
      act.pending(pendingKeysText(next));

      cancelTimer();
      if (next.pending !== null) {
        timerRef.current = setTimeout(() => {
          timerRef.current = null;
          stateRef.current = { ...stateRef.current, pending: null, count: "" };
          actionsRef.current.whichKey(null);
          actionsRef.current.pending("");
        }, PREFIX_TIMEOUT_MS);
      }

      if (intent.type === "passthrough") return;
      if (intent.type === "none") {
        if (event.key !== "Escape") event.preventDefault();
        return;
      }
      dispatchIntent(intent, act);
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      cancelTimer();
    };
  }, [enabled]);
}
