import { isScreenKey } from "../keys/keyEvents";
import { useKeys } from "../keys/shortcuts";

export interface PlainKeyHandlers {
  onNextFile(): void;
  onPrevFile(): void;
  onNextHunk(): void;
  onPrevHunk(): void;
  onToggleViewed(): void;
  onComment(): void;
  onUnified(): void;
  onSplit(): void;
  onShortcuts(): void;
}

const plainKeyMap: Record<string, keyof PlainKeyHandlers> = {
  j: "onNextFile",
  k: "onPrevFile",
  n: "onNextHunk",
  p: "onPrevHunk",
  v: "onToggleViewed",
  c: "onComment",
  u: "onUnified",
  s: "onSplit",
  "?": "onShortcuts",
};

/** The handler a plain key press calls, or none when the press is not for the review. */
export function plainKeyHandler(
  event: Pick<KeyboardEvent, "key" | "metaKey" | "ctrlKey" | "altKey" | "target" | "defaultPrevented">,
): keyof PlainKeyHandlers | undefined {
  if (event.metaKey || event.ctrlKey || event.altKey || !isScreenKey(event)) return undefined;
  return Object.hasOwn(plainKeyMap, event.key) ? plainKeyMap[event.key] : undefined;
}

/** The key map for people who switched vim motions off. */
export function usePlainKeys(handlers: PlainKeyHandlers, enabled: boolean): void {
  useKeys(
    "screen",
    (event) => {
      const name = plainKeyHandler(event);
      if (!name) return false;
      handlers[name]();
      return true;
    },
    enabled,
  );
}
