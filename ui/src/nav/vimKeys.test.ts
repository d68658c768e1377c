import { describe, expect, it } from "vitest";
import { plainKeyHandler } from "./usePlainKeys";
import {
  dispatchIntent,
  initialVimKeyState,
  parseCount,
  pendingKeysText,
  reduceVimKey,
  whichKeyPrefix,
  type KeyIntent,
  type KeyStroke,
  type VimActions,
  type VimKeyState,
} from "./vimKeys";

const stroke = (name: string): KeyStroke => {
  // "C-w" is Ctrl+W, "M-k" Meta+K, "A-j" Alt+J, "S-Enter" Shift+Enter.
  const m = /^([CMAS])-(.+)$/.exec(name);
  const key = m ? m[2] : name;
  return { key, ctrl: m?.[1] === "C", meta: m?.[1] === "M", alt: m?.[1] === "A", shift: m?.[1] === "S" };
};

/** Feeds keys through the machine; returns the intents and the final state. */
function press(keys: string[], state: VimKeyState = initialVimKeyState): [KeyIntent[], VimKeyState] {
  const intents: KeyIntent[] = [];
  for (const k of keys) {
    const [next, intent] = reduceVimKey(state, stroke(k));
    intents.push(intent);
    state = next;
  }
  return [intents, state];
}

const last = (keys: string[], state?: VimKeyState) => press(keys, state)[0].at(-1);

describe("vim key machine", () => {
  it.each<[string, string[], KeyIntent]>([
    ["count then j", ["5", "j"], { type: "cursorLine", delta: 5 }],
    ["k", ["k"], { type: "cursorLine", delta: -1 }],
    ["arrow with count", ["3", "ArrowUp"], { type: "cursorLine", delta: -3 }],
    ["count capped", ["9", "9", "9", "9", "9", "9", "j"], { type: "cursorLine", delta: 10000 }],
    ["gg", ["g", "g"], { type: "gotoTop" }],
    ["5gg", ["5", "g", "g"], { type: "gotoLine", line: 5 }],
    ["5G", ["5", "G"], { type: "gotoLine", line: 5 }],
    ["G", ["G"], { type: "gotoBottom" }],
    ["] c", ["]", "c"], { type: "nextChange" }],
    ["[ c", ["[", "c"], { type: "prevChange" }],
    ["] x", ["]", "x"], { type: "none" }],
    ["za", ["z", "a"], { type: "fold", op: "toggle" }],
    ["zR", ["z", "R"], { type: "fold", op: "openAll" }],
    ["zM", ["z", "M"], { type: "fold", op: "closeAll" }],
    ["Ctrl+W then ArrowRight", ["C-w", "ArrowRight"], { type: "focusPaneRelative", dir: 1 }],
    ["Ctrl+W then H", ["C-w", "H"], { type: "focusPaneRelative", dir: -1 }],
    ["Ctrl+W", ["C-w"], { type: "whichKey", prefix: "ctrl-w" }],
    ["Ctrl+D", ["C-d"], { type: "halfPage", dir: 1 }],
    ["Ctrl+U (upper case)", ["C-U"], { type: "halfPage", dir: -1 }],
    ["Ctrl+L", ["C-l"], { type: "focusPaneRelative", dir: 1 }],
    ["other Ctrl key", ["C-s"], { type: "passthrough" }],
    ["Meta passes", ["M-j"], { type: "passthrough" }],
    ["Alt passes", ["A-j"], { type: "passthrough" }],
    ["lone zero", ["0"], { type: "none" }],
    ["}", ["}"], { type: "paragraph", dir: 1 }],
    ["{", ["{"], { type: "paragraph", dir: -1 }],
    ["h", ["h"], { type: "horizontal", dir: -1 }],
    ["N", ["N"], { type: "searchPrev" }],
    [":", [":"], { type: "openPalette" }],
    ["v", ["v"], { type: "toggleViewed" }],
    ["?", ["?"], { type: "shortcuts" }],
    ["unknown key", ["q"], { type: "passthrough" }],
    ["escape clears", ["5", "g", "Escape"], { type: "escape" }],
  ])("%s", (_name, keys, intent) => {
    expect(last(keys)).toEqual(intent);
  });

  it("keeps the first six digits, drops the count on other keys", () => {
    expect(press(["1", "2", "3", "4", "5", "6", "7"])[1].count).toBe("123456");
    expect(press(["0", "5"])[1].count).toBe("5");
    expect(press(["5", "0"])[1].count).toBe("50");
    expect(press(["5", "v"])[1]).toEqual(initialVimKeyState);
    expect(last(["5", "v", "j"])).toEqual({ type: "cursorLine", delta: 1 });
    expect(press(["5", "g"])[1]).toEqual({ pending: "g", count: "5", mode: "normal" });
    expect(press(["5", "C-w"])[1]).toEqual({ pending: "ctrl-w", count: "", mode: "normal" });
  });

  it("a prefix consumes the next key whatever it is", () => {
    expect(press(["g", "5"])).toEqual([[{ type: "whichKey", prefix: "g" }, { type: "none" }], initialVimKeyState]);
    expect(press(["g", "x", "g"])[1].pending).toBe("g");
  });

  it("search and insert modes pass keys through", () => {
    const search: VimKeyState = { pending: null, count: "", mode: "search" };
    const insert: VimKeyState = { pending: null, count: "", mode: "insert" };
    expect(press(["/"])[1].mode).toBe("search");
    expect(press(["j"], search)).toEqual([[{ type: "passthrough" }], search]);
    expect(press(["S-Enter"], search)).toEqual([[{ type: "passthrough" }], search]);
    expect(press(["Enter"], search)).toEqual([[{ type: "commitSearch" }], initialVimKeyState]);
    expect(press(["Escape"], search)).toEqual([[{ type: "escape" }], initialVimKeyState]);
    expect(press(["g"], insert)).toEqual([[{ type: "passthrough" }], insert]);
    expect(press(["Escape"], insert)).toEqual([[{ type: "escape" }], initialVimKeyState]);
  });

  it.each([
    ["", 1],
    ["7", 7],
    ["000", 1],
    ["999999", 10000],
  ])("parseCount(%j) = %i", (count, n) => expect(parseCount(count)).toBe(n));

  it("describes the pending keys", () => {
    expect(pendingKeysText({ pending: "g", count: "12", mode: "normal" })).toBe("12g");
    expect(pendingKeysText({ pending: "ctrl-w", count: "", mode: "normal" })).toBe("^w");
    expect(pendingKeysText({ pending: null, count: "3", mode: "normal" })).toBe("3");
    expect([null, "g", "z", "ctrl-w", "]", "["].map((p) => whichKeyPrefix(p as never))).toEqual([null, "g", "z", "ctrl-w", null, null]);
  });
});

describe("intent dispatch", () => {
  it("calls the named action with its argument", () => {
    const calls: unknown[][] = [];
    const actions = new Proxy({} as VimActions, {
      get:
        (_t, name) =>
        (...args: unknown[]) =>
          calls.push([name, ...args]),
    });
    const intents: KeyIntent[] = [
      { type: "cursorLine", delta: -2 },
      { type: "focusPaneRelative", dir: 1 },
      { type: "escape" },
      { type: "whichKey", prefix: "z" },
      { type: "fold", op: "close" },
      { type: "gotoLine", line: 4 },
      { type: "nextChange" },
      { type: "passthrough" },
      { type: "none" },
    ];
    intents.forEach((i) => dispatchIntent(i, actions));
    expect(calls).toEqual([
      ["moveCursor", -2],
      ["focusPane", 1],
      ["whichKey", null],
      ["escape"],
      ["whichKey", "z"],
      ["fold", "close"],
      ["gotoLine", 4],
      ["nextChange"],
    ]);
  });
});

describe("plain key map", () => {
  const ev = (key: string, mods: Partial<Record<"metaKey" | "ctrlKey" | "altKey" | "defaultPrevented", boolean>> = {}) => ({
    key,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    defaultPrevented: false,
    target: null as EventTarget | null,
    ...mods,
  });
  it.each([
    ["j", "onNextFile"],
    ["k", "onPrevFile"],
    ["n", "onNextHunk"],
    ["p", "onPrevHunk"],
    ["v", "onToggleViewed"],
    ["c", "onComment"],
    ["u", "onUnified"],
    ["s", "onSplit"],
    ["?", "onShortcuts"],
    ["x", undefined],
    ["toString", undefined],
  ])("%s", (key, handler) => expect(plainKeyHandler(ev(key))).toBe(handler));

  it("ignores keys with Cmd, Ctrl or Alt", () => {
    expect(plainKeyHandler(ev("j", { ctrlKey: true }))).toBeUndefined();
    expect(plainKeyHandler(ev("j", { metaKey: true }))).toBeUndefined();
    expect(plainKeyHandler(ev("j", { altKey: true }))).toBeUndefined();
  });

  it("leaves a press another handler took, or one inside a dialog, to it", () => {
    expect(plainKeyHandler(ev("v", { defaultPrevented: true }))).toBeUndefined();
    const inDialog = { closest: (sel: string) => (sel.includes('[role="dialog"]') ? {} : null) } as unknown as EventTarget;
    expect(plainKeyHandler({ ...ev("j"), target: inDialog })).toBeUndefined();
  });
});
