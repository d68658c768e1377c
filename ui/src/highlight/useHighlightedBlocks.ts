import { startTransition, useEffect, useState } from "react";
import { ensureHighlightAssets, subscribeHighlight, tokenizeBlock } from "./highlighter";
import type { TokenBlock } from "./tokenWire";

let version = 0;
subscribeHighlight(() => version++);

/**
 * Tokens for each block, or undefined while its colours are not there yet;
 * re-renders when assets load or a background block finishes. Arriving
 * colours redraw in a transition, which React may split and which never
 * holds up input.
 */
export function useHighlightedBlocks(themeName: string, lang: string | null, blocks: string[][]): Array<TokenBlock | undefined> {
  const [warm, setWarm] = useState(0);
  const [seen, setSeen] = useState(version);
  useEffect(() => {
    const catchUp = () => startTransition(() => setSeen(version));
    const unsubscribe = subscribeHighlight(catchUp);
    // Colours that landed between the first render and this subscription.
    catchUp();
    return unsubscribe;
  }, []);
  useEffect(() => {
    let live = true;
    ensureHighlightAssets(themeName, lang).then(
      () => live && setWarm((n) => n + 1),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [themeName, lang]);
  void warm;
  void seen;
  return blocks.map((lines) => tokenizeBlock(themeName, lang, lines));
}
