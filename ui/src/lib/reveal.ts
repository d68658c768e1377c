import type { Virtualizer } from "@tanstack/react-virtual";

/**
 * Scrolls item `index` into view with the least movement, and leaves the
 * element alone when the item is in view already: even a scroll to where it
 * stands makes the engine lay the page out at once, in the middle of a commit.
 */
export function revealIndex<E extends Element>(virtualizer: Virtualizer<E, Element>, index: number): void {
  const item = virtualizer.measurementsCache[index];
  const height = virtualizer.scrollRect?.height ?? 0;
  const top = virtualizer.scrollOffset ?? 0;
  if (item && height > 0 && item.start >= top && item.end <= top + height) return;
  virtualizer.scrollToIndex(index, { align: "auto" });
}
