// The vim-style key machine: key strokes in, navigation intents out. Pure.

export interface KeyStroke {
  key: string;
  ctrl: boolean;
  shift: boolean;
  meta: boolean;
  alt: boolean;
}

export type Pending = null | "g" | "z" | "ctrl-w" | "]" | "[";
export type KeyMode = "normal" | "insert" | "search";

export interface VimKeyState {
  pending: Pending;
  count: string;
  mode: KeyMode;
}

export type FoldOp = "toggle" | "open" | "close" | "openAll" | "closeAll";
export type WhichKeyPrefix = "g" | "z" | "ctrl-w";

export type KeyIntent =
  | { type: "cursorLine"; delta: number }
  | { type: "gotoTop" }
  | { type: "gotoBottom" }
  | { type: "gotoLine"; line: number }
  | { type: "paragraph"; dir: 1 | -1 }
  | { type: "halfPage"; dir: 1 | -1 }
  | { type: "nextChange" }
  | { type: "prevChange" }
  | { type: "startSearch" }
  | { type: "commitSearch" }
  | { type: "searchNext" }
  | { type: "searchPrev" }
  | { type: "fold"; op: FoldOp }
  | { type: "focusPaneRelative"; dir: 1 | -1 }
  | { type: "horizontal"; dir: 1 | -1 }
  | { type: "toggleViewed" }
  | { type: "comment" }
  | { type: "openPalette" }
  | { type: "shortcuts" }
  | { type: "escape" }
  | { type: "whichKey"; prefix: WhichKeyPrefix }
  | { type: "passthrough" }
  | { type: "none" };

export const MAX_COUNT = 10000;
export const MAX_COUNT_DIGITS = 6;
export const PREFIX_TIMEOUT_MS = 2000;

export const initialVimKeyState: VimKeyState = { pending: null, count: "", mode: "normal" };

export function toKeyStroke(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "shiftKey" | "metaKey" | "altKey">): KeyStroke {
  return { key: event.key, ctrl: event.ctrlKey, shift: event.shiftKey, meta: event.metaKey, alt: event.altKey };
}

export function parseCount(count: string): number {
  if (count === "") return 1;
  const n = Number(count);
  if (!Number.isFinite(n) || n <= 0) return 1;
  return Math.min(n, MAX_COUNT);
}

export function pendingKeysText(state: VimKeyState): string {
  const prefix = state.pending === "ctrl-w" ? "^w" : (state.pending ?? "");
  return state.count + prefix;
}

export function whichKeyPrefix(pending: Pending): WhichKeyPrefix | null {
  return pending === "g" || pending === "z" || pending === "ctrl-w" ? pending : null;
}

type Step = [VimKeyState, KeyIntent];

const reset = (mode: KeyMode = "normal"): VimKeyState => ({ pending: null, count: "", mode });
const none: KeyIntent = { type: "none" };
const passthrough: KeyIntent = { type: "passthrough" };

function prefixStep(state: VimKeyState, key: string): KeyIntent {
  switch (state.pending) {
    case "g":
      if (key === "g") return state.count === "" ? { type: "gotoTop" } : { type: "gotoLine", line: parseCount(state.count) };
      return none;
    case "z": {
      const ops: Record<string, FoldOp> = { a: "toggle", o: "open", c: "close", R: "openAll", M: "closeAll" };
      const op = ops[key];
      return op ? { type: "fold", op } : none;
    }
    case "ctrl-w":
      if (key === "h" || key === "H" || key === "ArrowLeft") return { type: "focusPaneRelative", dir: -1 };
      if (key === "l" || key === "L" || key === "ArrowRight") return { type: "focusPaneRelative", dir: 1 };
      return none;
    case "]":
      return key === "c" ? { type: "nextChange" } : none;
    case "[":
      return key === "c" ? { type: "prevChange" } : none;
    default:
      return none;
  }
}

function ctrlStep(key: string): Step {
  switch (key.toLowerCase()) {
    case "w":
      return [
        { pending: "ctrl-w", count: "", mode: "normal" },
        { type: "whichKey", prefix: "ctrl-w" },
      ];
    case "h":
      return [reset(), { type: "focusPaneRelative", dir: -1 }];
    case "l":
      return [reset(), { type: "focusPaneRelative", dir: 1 }];
    case "d":
      return [reset(), { type: "halfPage", dir: 1 }];
    case "u":
      return [reset(), { type: "halfPage", dir: -1 }];
    default:
      return [reset(), passthrough];
  }
}

export function reduceVimKey(state: VimKeyState, stroke: KeyStroke): Step {
  const { key } = stroke;
  if (state.mode === "insert") {
    return key === "Escape" ? [reset(), { type: "escape" }] : [state, passthrough];
  }
  if (state.mode === "search") {
    if (key === "Enter" && !stroke.shift) return [reset(), { type: "commitSearch" }];
    if (key === "Escape") return [reset(), { type: "escape" }];
    return [state, passthrough];
  }

  if (stroke.meta || stroke.alt) return [state, passthrough];
  if (key === "Escape") return [reset(), { type: "escape" }];
  if (state.pending !== null) return [reset(), prefixStep(state, key)];
  if (stroke.ctrl) return ctrlStep(key);

  if (key.length === 1 && key >= "0" && key <= "9") {
    if (key === "0" && state.count === "") return [state, none];
    return [{ ...state, count: (state.count + key).slice(0, MAX_COUNT_DIGITS) }, none];
  }

  const n = parseCount(state.count);
  const counted = state.count !== "";
  const keepCount = (pending: Pending): VimKeyState => ({ pending, count: state.count, mode: "normal" });
  switch (key) {
    case "g":
      return [keepCount("g"), { type: "whichKey", prefix: "g" }];
    case "z":
      return [keepCount("z"), { type: "whichKey", prefix: "z" }];
    case "j":
    case "ArrowDown":
      return [reset(), { type: "cursorLine", delta: n }];
    case "k":
    case "ArrowUp":
      return [reset(), { type: "cursorLine", delta: -n }];
    case "G":
      return [reset(), counted ? { type: "gotoLine", line: n } : { type: "gotoBottom" }];
    case "}":
      return [reset(), { type: "paragraph", dir: 1 }];
    case "{":
      return [reset(), { type: "paragraph", dir: -1 }];
    case "]":
      return [keepCount("]"), none];
    case "[":
      return [keepCount("["), none];
    case "h":
      return [reset(), { type: "horizontal", dir: -1 }];
    case "l":
      return [reset(), { type: "horizontal", dir: 1 }];
    case "n":
      return [reset(), { type: "searchNext" }];
    case "N":
      return [reset(), { type: "searchPrev" }];
    case "/":
      return [reset("search"), { type: "startSearch" }];
    case ":":
      return [reset(), { type: "openPalette" }];
    case "v":
      return [reset(), { type: "toggleViewed" }];
    case "c":
      return [reset(), { type: "comment" }];
    case "?":
      return [reset(), { type: "shortcuts" }];
    default:
      return [reset(), passthrough];
  }
}

export interface VimActions {
  moveCursor(delta: number): void;
  gotoTop(): void;
  gotoBottom(): void;
  gotoLine(line: number): void;
  paragraph(dir: 1 | -1): void;
  halfPage(dir: 1 | -1): void;
  nextChange(): void;
  prevChange(): void;
  startSearch(): void;
  commitSearch(): void;
  searchNext(): void;
  searchPrev(): void;
  fold(op: FoldOp): void;
  focusPane(dir: 1 | -1): void;
  horizontal(dir: 1 | -1): void;
  toggleViewed(): void;
  comment(): void;
  openPalette(): void;
  shortcuts(): void;
  escape(): void;
  whichKey(prefix: WhichKeyPrefix | null): void;
  pending(text: string): void;
}

export function dispatchIntent(intent: KeyIntent, actions: VimActions): void {
  switch (intent.type) {
    case "cursorLine":
      return actions.moveCursor(intent.delta);
    case "focusPaneRelative":
      return actions.focusPane(intent.dir);
    case "escape":
      actions.whichKey(null);
      return actions.escape();
    case "whichKey":
      return actions.whichKey(intent.prefix);
    case "gotoLine":
      return actions.gotoLine(intent.line);
    case "paragraph":
      return actions.paragraph(intent.dir);
    case "halfPage":
      return actions.halfPage(intent.dir);
    case "horizontal":
      return actions.horizontal(intent.dir);
    case "fold":
      return actions.fold(intent.op);
    case "passthrough":
    case "none":
      return;
    default:
      return actions[intent.type]();
  }
}

/** Inputs, text areas, selects and editable elements keep their keys. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable || target.getAttribute("role") === "textbox";
}
