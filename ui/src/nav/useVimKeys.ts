import { useEffect, useRef } from "react";
import { useKeys } from "../keys/shortcuts";
import { createVimKeyHandler, type VimKeyHandler } from "./vimKeyHandler";
import type { KeyMode, VimActions } from "./vimKeys";

/** Runs the vim key machine on the screen's key presses while enabled. */
export function useVimKeys(actions: VimActions, enabled: boolean, mode: KeyMode): void {
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const handlerRef = useRef<VimKeyHandler | null>(null);
  handlerRef.current ??= createVimKeyHandler(() => actionsRef.current);

  useEffect(() => {
    handlerRef.current!.setMode(mode);
  }, [mode]);

  useEffect(() => {
    if (!enabled) return;
    const handler = handlerRef.current!;
    return () => handler.dispose();
  }, [enabled]);

  // The machine takes a press by preventing its default.
  useKeys(
    "screen",
    (event) => {
      handlerRef.current!.onKey(event);
      return event.defaultPrevented;
    },
    enabled,
  );
}
