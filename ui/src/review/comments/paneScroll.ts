// How the keyboard scrolls the comments pane.

interface Scrollable {
  scrollHeight: number;
  clientHeight: number;
  scrollTop: number;
  scrollTo(options: { top: number }): void;
}

const cssOverflow = (element: Scrollable) => getComputedStyle(element as unknown as Element).overflowY;

/**
 * The element a key scrolls: the first inside the pane whose content is more
 * than 4 px taller than its box and that scrolls; a clamped comment body
 * overflows too, but hides the rest instead of scrolling.
 */
export function paneScroller<T extends Scrollable>(pane: T, inner: Iterable<T>, overflow: (element: T) => string = cssOverflow): T {
  for (const e of inner) {
    if (e.scrollHeight <= e.clientHeight + 4) continue;
    const o = overflow(e);
    if (o === "auto" || o === "scroll") return e;
  }
  return pane;
}

/** Scrolls the comments pane by `px`, or to its top or bottom for -Infinity and Infinity. */
export function scrollCommentsPane(pane: HTMLElement | null, px: number): void {
  if (!pane) return;
  const target = paneScroller(pane, pane.querySelectorAll<HTMLElement>("*"));
  const top = px === Infinity ? target.scrollHeight : px === -Infinity ? 0 : target.scrollTop + px;
  target.scrollTo({ top });
}
