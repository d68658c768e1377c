// The open flags of the review's palette and shortcuts dialog, and the window
// keys that open and close them whatever the key mode.
import { useCallback, useMemo, useState } from "react";
import { hasOpenDialog } from "../keys/keyEvents";
import { useKeys } from "../keys/shortcuts";

export type OverlayName = "palette" | "shortcuts";

export interface Overlays {
  paletteOpen: boolean;
  shortcutsOpen: boolean;
  setPaletteOpen(open: boolean): void;
  setShortcutsOpen(open: boolean): void;
  /** For the header's palette button, ":" and Cmd/Ctrl+K. */
  togglePalette(): void;
  /** For "?". */
  toggleShortcuts(): void;
  /** Closes the topmost overlay. */
  closeTop(): void;
}

/** The open overlays, the topmost last, after `name` opens or closes. */
export function stackWith(stack: readonly OverlayName[], name: OverlayName, open: boolean): readonly OverlayName[] {
  const without = stack.filter((n) => n !== name);
  return open ? [...without, name] : without.length === stack.length ? stack : without;
}

export function useOverlays(): Overlays {
  const [stack, setStack] = useState<readonly OverlayName[]>([]);
  const paletteOpen = stack.includes("palette");
  const shortcutsOpen = stack.includes("shortcuts");
  const open = stack.length > 0;

  const set = useCallback((name: OverlayName, on: boolean | ((was: boolean) => boolean)) => {
    setStack((s) => stackWith(s, name, typeof on === "function" ? on(s.includes(name)) : on));
  }, []);
  // The palette opens over the shortcuts dialog (it toggles whatever the key
  // mode), and each Escape closes only the topmost of them, as a dialog keeps
  // the keys pressed over it.
  const closeTop = useCallback(() => setStack((s) => s.slice(0, -1)), []);

  // Cmd/Ctrl+K wherever the focus is, even in a field; not over another dialog (the feature flags).
  useKeys("app", (event) => {
    if (!(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== "k") return false;
    if (hasOpenDialog() && !open) return false;
    set("palette", (was) => !was);
    return true;
  });
  // Escape is the open overlay's before anything else sees it, so a comment
  // being written under the palette is not cancelled with it.
  useKeys(
    "overlay",
    (event) => {
      if (event.key !== "Escape") return false;
      closeTop();
      return true;
    },
    open,
  );

  // One function each for the view's life, so buttons holding them do not redraw when an overlay opens.
  const setPaletteOpen = useCallback((on: boolean) => set("palette", on), [set]);
  const setShortcutsOpen = useCallback((on: boolean) => set("shortcuts", on), [set]);
  const togglePalette = useCallback(() => set("palette", (was) => !was), [set]);
  const toggleShortcuts = useCallback(() => set("shortcuts", (was) => !was), [set]);
  return useMemo(
    () => ({ paletteOpen, shortcutsOpen, setPaletteOpen, setShortcutsOpen, togglePalette, toggleShortcuts, closeTop }),
    [paletteOpen, shortcutsOpen, setPaletteOpen, setShortcutsOpen, togglePalette, toggleShortcuts, closeTop],
  );
}
