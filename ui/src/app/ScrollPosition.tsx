import { useState, useSyncExternalStore } from "react";

/**
 * The diff's scroll position as a whole percentage, kept outside the review
 * screen's state: it changes while scrolling, and only its label redraws.
 */
export function useScrollPosition() {
  const [store] = useState(() => {
    let percent: number | null = null;
    const listeners = new Set<() => void>();
    return {
      report(fraction: number | null) {
        const next = fraction === null ? null : Math.round(fraction * 100);
        if (next === percent) return;
        percent = next;
        listeners.forEach((fn) => fn());
      },
      subscribe(fn: () => void) {
        listeners.add(fn);
        return () => listeners.delete(fn);
      },
      get: () => percent,
    };
  });
  return store;
}

export function ScrollPositionLabel({ position }: { position: ReturnType<typeof useScrollPosition> }) {
  const percent = useSyncExternalStore(position.subscribe, position.get);
  return (
    <span className="ml-auto font-mono tabular-nums" data-testid="position">
      {percent === null ? "" : `${percent}%`}
    </span>
  );
}
