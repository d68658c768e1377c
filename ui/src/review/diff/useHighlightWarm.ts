import { startTransition, useEffect, useState } from "react";
import { benchOff } from "../../app/benchProbe";
import { ensureHighlightAssets, isHighlightReady, subscribeHighlight } from "../../highlight/highlighter";

/**
 * True once the highlighter can colour this theme and language. Until then it
 * loads what is missing and turns true when that settles, unless the pair
 * changed meanwhile; a failed load settles too, and lines stay plain.
 */
export function useHighlightWarm(themeName: string, lang: string | null): boolean {
  const pair = `${themeName}\0${lang ?? ""}`;
  const off = benchOff("highlight");
  const ready = !off && isHighlightReady(themeName, lang);
  const [settled, setSettled] = useState<string | null>(null);
  useEffect(() => {
    if (off || isHighlightReady(themeName, lang)) return;
    let live = true;
    const done = () => live && setSettled(pair);
    ensureHighlightAssets(themeName, lang).then(done, done);
    return () => {
      live = false;
    };
  }, [pair, themeName, lang, off]);
  return ready || (!off && settled === pair);
}

let arrivals = 0;
subscribeHighlight(() => arrivals++);

/**
 * A number that changes whenever colours arrive from the highlighter. The
 * redraw runs in a transition, which React may split and which never holds up
 * scrolling or typing.
 */
export function useHighlightArrivals(): number {
  const [seen, setSeen] = useState(arrivals);
  useEffect(() => {
    const catchUp = () => startTransition(() => setSeen(arrivals));
    const unsubscribe = subscribeHighlight(catchUp);
    // Colours that landed between the first render and this subscription.
    catchUp();
    return unsubscribe;
  }, []);
  return seen;
}
