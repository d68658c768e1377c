import { useEffect, useState } from "react";

// Work that would make one frame too long in the window claims frames of its
// own: each claim resolves once a frame has been drawn after the claim before.
let last: Promise<void> = Promise.resolve();

// A page that draws no frames (a hidden window) goes on after this long.
export const UNDRAWN_MS = 100;

// A task queued from a frame's callback runs after that frame's style, layout and paint.
function drawn(): Promise<void> {
  if (typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => {
    const undrawn = setTimeout(resolve, UNDRAWN_MS);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(undrawn);
        resolve();
      }),
    );
  });
}

/** Resolves after a frame drawn since every earlier claim resolved. */
export function frameOfItsOwn(): Promise<void> {
  const mine = last.then(drawn);
  last = mine;
  return mine;
}

/**
 * How many of a mount's `count` stages are drawn, from 1: the first comes
 * with the mount, each later one in a frame of its own.
 */
export function useStages(count: number): number {
  const [stages, setStages] = useState(1);
  useEffect(() => {
    let live = true;
    for (let stage = 2; stage <= count; stage++) void frameOfItsOwn().then(() => live && setStages(stage));
    return () => {
      live = false;
    };
  }, [count]);
  return stages;
}
