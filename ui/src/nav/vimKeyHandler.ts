import { isScreenKey } from "../keys/keyEvents";
import {
  dispatchIntent,
  initialVimKeyState,
  pendingKeysText,
  PREFIX_TIMEOUT_MS,
  reduceVimKey,
  toKeyStroke,
  whichKeyPrefix,
  type KeyMode,
  type VimActions,
  type VimKeyState,
} from "./vimKeys";

type KeyEventLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "shiftKey" | "metaKey" | "altKey" | "target" | "defaultPrevented" | "preventDefault">;

export interface VimKeyHandler {
  onKey(event: KeyEventLike): void;
  setMode(mode: KeyMode): void;
  dispose(): void;
}

/**
 * The vim key machine wired to key presses: keeps its state, tells the
 * workspace the pending keys, and expires a prefix after two seconds.
 * `actions` is read at every press, so the newest actions are always used.
 */
export function createVimKeyHandler(actions: () => VimActions): VimKeyHandler {
  let state: VimKeyState = initialVimKeyState;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  return {
    onKey(event) {
      const lower = event.key.toLowerCase();
      // The workspace's palette and undo shortcuts never reach the machine.
      if ((event.metaKey || event.ctrlKey) && (lower === "k" || lower === "z")) return;
      // A field, a dialog, an open list or a menu keeps its keys; so does a press another handler took.
      if (!isScreenKey(event)) return;

      const [next, intent] = reduceVimKey(state, toKeyStroke(event));
      state = next;
      const act = actions();
      act.whichKey(whichKeyPrefix(next.pending));
      act.pending(pendingKeysText(next));

      cancelTimer();
      if (next.pending !== null) {
        timer = setTimeout(() => {
          timer = null;
          state = { ...state, pending: null, count: "" };
          actions().whichKey(null);
          actions().pending("");
        }, PREFIX_TIMEOUT_MS);
      }

      if (intent.type === "passthrough") return;
      if (intent.type === "none") {
        if (event.key !== "Escape") event.preventDefault();
        return;
      }
      dispatchIntent(intent, act);
      event.preventDefault();
    },

    setMode(mode) {
      const wasPending = state.pending !== null;
      state = { ...state, mode };
      if (mode === "normal" && !wasPending) {
        actions().whichKey(null);
        actions().pending(state.count);
      }
    },

    dispose: cancelTimer,
  };
}
