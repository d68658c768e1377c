// The window's one layer of keyboard shortcuts. It is installed once and decides
// who sees a key press, in this order:
//   1. overlays, the most recently registered first: an open dialog that owns
//      a key (the feature-flags dialog's Escape) takes it before anyone else;
//   2. app chords that work everywhere (the feature-flags shortcut);
//   3. the current screen's key maps, only for presses nobody handled, not
//      typed into a field, not inside a dialog, list or menu, no dialog open,
//      and not Enter or Space on a focused control (that key is the control's).
// Overlays and chords run in the capture phase, before the page's own handlers;
// screens run after them in the bubble phase, so a list or a button that took
// the press first keeps it. A handler answers true when it took the press: its
// default action is suppressed and nothing after it sees the press.
import { useEffect, useLayoutEffect, useRef } from "react";
import { isScreenKey } from "./keyEvents";

export type KeyLayer = "overlay" | "app" | "screen";
export type KeyHandler = (event: KeyboardEvent) => boolean | void;

export interface KeyOptions {
  /** A screen map that also wants presses typed into a field (a modal editor's insert mode). */
  fields?: boolean;
}

interface Entry {
  layer: KeyLayer;
  handler: KeyHandler;
  options: KeyOptions;
}

type KeyTarget = Pick<EventTarget, "addEventListener" | "removeEventListener">;
type Root = Pick<ParentNode, "querySelector">;

/** The keys a focused control acts on itself. */
const ACTIVATION_KEYS = new Set(["Enter", " "]);
const CONTROL =
  'button, a[href], summary, [role="button"], [role="option"], [role="switch"], [role="checkbox"], [role="tab"], [role="menuitem"], [role="link"]';

/** Whether the press is Enter or Space on a focused control, which answers it itself. */
export function isControlActivation(event: Pick<KeyboardEvent, "key" | "target">): boolean {
  const target = event.target as { closest?: (selector: string) => unknown } | null;
  return ACTIVATION_KEYS.has(event.key) && typeof target?.closest === "function" && target.closest(CONTROL) != null;
}

/** Whether a screen map registered with `options` is offered the press. */
export function reachesScreen(event: KeyboardEvent, options: KeyOptions, root: Root): boolean {
  return !isControlActivation(event) && isScreenKey(event, root, options.fields === true);
}

/**
 * A control that kept the focus from a click (a tree row, a segment) lets it
 * go once the screen's keys act elsewhere: its focus ring would mark a second
 * place beside the one the keys move.
 */
function releaseControl(target: EventTarget | null) {
  const el = target as { closest?: (selector: string) => unknown; blur?: () => void } | null;
  if (typeof el?.closest === "function" && el.closest(CONTROL) != null) el.blur?.();
}

function take(event: KeyboardEvent) {
  event.preventDefault();
  event.stopImmediatePropagation();
}

/** A shortcut layer over one key target; the app uses the one `shortcuts` over the window. */
export function createShortcutLayer(root?: Root) {
  const entries: Entry[] = [];

  const capture = (event: KeyboardEvent) => {
    // Overlays newest first: the topmost dialog was opened last.
    for (let i = entries.length - 1; i >= 0; i--) {
      const entry = entries[i];
      if (entry.layer === "overlay" && entry.handler(event) === true) return take(event);
    }
    for (const entry of entries) {
      if (entry.layer === "app" && entry.handler(event) === true) return take(event);
    }
  };

  const bubble = (event: KeyboardEvent) => {
    for (const entry of [...entries]) {
      if (entry.layer !== "screen" || !reachesScreen(event, entry.options, root ?? document)) continue;
      if (entry.handler(event) === true) {
        releaseControl(event.target);
        return take(event);
      }
    }
  };

  return {
    /** Listens on `target` (the window); answers the removal. */
    install(target: KeyTarget): () => void {
      target.addEventListener("keydown", capture as EventListener, true);
      target.addEventListener("keydown", bubble as EventListener);
      return () => {
        target.removeEventListener("keydown", capture as EventListener, true);
        target.removeEventListener("keydown", bubble as EventListener);
      };
    },
    /** Adds a handler to a layer; answers its removal. */
    register(layer: KeyLayer, handler: KeyHandler, options: KeyOptions = {}): () => void {
      const entry: Entry = { layer, handler, options };
      entries.push(entry);
      return () => {
        const at = entries.indexOf(entry);
        if (at >= 0) entries.splice(at, 1);
      };
    },
  };
}

export type ShortcutLayer = ReturnType<typeof createShortcutLayer>;

/** The window's layer; `main.tsx` installs it before anything renders, so it listens first. */
export const shortcuts = createShortcutLayer();

/**
 * Registers `handler` on a layer of the window's shortcuts while `enabled`.
 * The newest `handler` is called at every press, so it may close over state.
 */
export function useKeys(layer: KeyLayer, handler: KeyHandler, enabled = true, options: KeyOptions = {}): void {
  const current = useRef(handler);
  useLayoutEffect(() => {
    current.current = handler;
  });
  const fields = options.fields === true;
  useEffect(() => {
    if (!enabled) return;
    return shortcuts.register(layer, (event) => current.current(event), { fields });
  }, [layer, enabled, fields]);
}
