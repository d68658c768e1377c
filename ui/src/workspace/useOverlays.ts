// The open flags of the review's palette and shortcuts dialog, and the window
// keys that open and close them whatever the key mode.
import { useCallback, useMemo, useState } from "react";
import { hasOpenDialog } from "../keys/keyEvents";
import { useKeys } from "../keys/shortcuts";

export interface Overlays {
  paletteOpen: boolean;
  shortcutsOpen: boolean;
  setPaletteOpen(open: boolean): void;
  setShortcutsOpen(open: boolean): void;
  /** For the header's palette button, ":" and Cmd/Ctrl+K. */
  togglePalette(): void;
  /** For "?". */
  toggleShortcuts(): void;
  closeAll(): void;
}

export function useOverlays(): Overlays {
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const open = paletteOpen || shortcutsOpen;

  // Cmd/Ctrl+K wherever the focus is, even in a field; not over another dialog (the feature flags).
  useKeys("app", (event) => {
    if (!(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== "k") return false;
    if (hasOpenDialog() && !open) return false;
    setPaletteOpen((o) => !o);
    return true;
  });
  // Escape is the open overlay's before anything else sees it, so a comment
  // being written under the palette is not cancelled with it.
  useKeys(
    "overlay",
    (event) => {
      if (event.key !== "Escape") return false;
      setPaletteOpen(false);
      setShortcutsOpen(false);
      return true;
    },
    open,
  );

  // One function each for the view's life, so buttons holding them do not redraw when an overlay opens.
  const togglePalette = useCallback(() => setPaletteOpen((o) => !o), []);
  const toggleShortcuts = useCallback(() => setShortcutsOpen((o) => !o), []);
  const closeAll = useCallback(() => {
    setPaletteOpen(false);
    setShortcutsOpen(false);
  }, []);
  return useMemo(
    () => ({ paletteOpen, shortcutsOpen, setPaletteOpen, setShortcutsOpen, togglePalette, toggleShortcuts, closeAll }),
    [paletteOpen, shortcutsOpen, togglePalette, toggleShortcuts, closeAll],
  );
}
