import { useEffect, useState, useSyncExternalStore } from "react";
import { ensureHighlightAssets, subscribeHighlight, tokenizeBlock } from "./highlighter";
import type { TokenBlock } from "./tokenWire";

let version = 0;
subscribeHighlight(() => version++);
const subscribe = (onChange: () => void) => subscribeHighlight(onChange);
const snapshot = () => version;

/**
 * Tokens for each block, or undefined while its colours are not there yet;
 * re-renders when assets load or a background block finishes.
 */
export function useHighlightedBlocks(themeName: string, lang: string | null, blocks: string[][]): Array<TokenBlock | undefined> {
  const [warm, setWarm] = useState(0);
  useSyncExternalStore(subscribe, snapshot);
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
  return blocks.map((lines) => tokenizeBlock(themeName, lang, lines));
}
