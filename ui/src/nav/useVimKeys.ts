import { useEffect, useRef } from "react";
import { createVimKeyHandler, type VimKeyHandler } from "./vimKeyHandler";
import type { KeyMode, VimActions } from "./vimKeys";

/** Runs the vim key machine on the window's key presses while enabled. */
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
    const onKey = (event: KeyboardEvent) => handler.onKey(event);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      handler.dispose();
    };
  }, [enabled]);
}
