// The open flags of the review's palette and shortcuts dialog, and the window
// keys that open and close them whatever the key mode.
import { useEffect, useMemo, useRef, useState } from "react";
import { hasOpenDialog } from "../keys/keyEvents";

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
  const open = useRef(false);
  open.current = paletteOpen || shortcutsOpen;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "k") {
        // Another dialog over the review (the feature flags) keeps the keys.
        if (event.defaultPrevented || (hasOpenDialog() && !open.current)) return;
        event.preventDefault();
        setPaletteOpen((o) => !o);
        return;
      }
      // Escape is the overlay's before anything else sees it, so a comment
      // being written under the palette is not cancelled with it.
      if (event.key === "Escape" && open.current) {
        event.preventDefault();
        event.stopPropagation();
        setPaletteOpen(false);
        setShortcutsOpen(false);
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, []);

  return useMemo(
    () => ({
      paletteOpen,
      shortcutsOpen,
      setPaletteOpen,
      setShortcutsOpen,
      togglePalette: () => setPaletteOpen((o) => !o),
      toggleShortcuts: () => setShortcutsOpen((o) => !o),
      closeAll: () => {
        setPaletteOpen(false);
        setShortcutsOpen(false);
      },
    }),
    [paletteOpen, shortcutsOpen],
  );
}
