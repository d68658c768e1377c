import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createVimKeyHandler } from "./vimKeyHandler";
import type { VimActions } from "./vimKeys";

function recorder() {
  const calls: unknown[][] = [];
  const actions = new Proxy({} as VimActions, {
    get:
      (_t, name) =>
      (...args: unknown[]) =>
        calls.push([name, ...args]),
  });
  return { calls, actions, intents: () => calls.filter(([n]) => n !== "whichKey" && n !== "pending") };
}

function press(key: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}, target: EventTarget | null = null) {
  const event = {
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    target,
    defaultPrevented: false,
    prevented: false,
    ...mods,
    preventDefault() {
      event.prevented = true;
    },
  };
  return event;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("vim key handler", () => {
  it("runs counts into moves and reports the pending keys", () => {
    const r = recorder();
    const h = createVimKeyHandler(() => r.actions);
    const five = press("5");
    h.onKey(five);
    const j = press("j");
    h.onKey(j);
    expect(r.intents()).toEqual([["moveCursor", 5]]);
    expect(r.calls.filter(([n]) => n === "pending")).toEqual([
      ["pending", "5"],
      ["pending", ""],
    ]);
    expect([five.prevented, j.prevented]).toEqual([true, true]);
  });

  it("a prefix expires after two seconds; the next g starts a new one", () => {
    const r = recorder();
    const h = createVimKeyHandler(() => r.actions);
    h.onKey(press("3"));
    h.onKey(press("g"));
    expect(r.calls.filter(([n]) => n === "pending").at(-1)).toEqual(["pending", "3g"]);
    vi.advanceTimersByTime(1999);
    h.onKey(press("g"));
    expect(r.intents()).toEqual([["gotoLine", 3]]);

    h.onKey(press("g"));
    vi.advanceTimersByTime(2000);
    expect(r.calls.slice(-2)).toEqual([
      ["whichKey", null],
      ["pending", ""],
    ]);
    h.onKey(press("g"));
    expect(r.calls.at(-1)).toEqual(["whichKey", "g"]);
    h.onKey(press("g"));
    expect(r.intents().at(-1)).toEqual(["gotoTop"]);
  });

  it("leaves Cmd+K, Ctrl+K, Ctrl+Z and unknown keys to the page", () => {
    const r = recorder();
    const h = createVimKeyHandler(() => r.actions);
    for (const e of [press("k", { metaKey: true }), press("K", { ctrlKey: true }), press("z", { ctrlKey: true }), press("q")]) {
      h.onKey(e);
      expect(e.prevented).toBe(false);
    }
    expect(r.intents()).toEqual([]);
    expect(r.calls.filter(([n]) => n === "pending")).toEqual([["pending", ""]]);
  });

  // Keys behind a dialog or inside a menu belong to it, not to the diff behind.
  const inside = (role: string) => ({ closest: (sel: string) => (sel.includes(`[role="${role}"]`) ? {} : null) }) as unknown as EventTarget;
  it.each([
    ["j another handler took", () => ({ ...press("j"), defaultPrevented: true })],
    ["v inside a dialog", () => press("v", {}, inside("dialog"))],
    ["ArrowDown in an open select's list", () => press("ArrowDown", {}, inside("listbox"))],
    ["Escape that closed a select", () => ({ ...press("Escape", {}, inside("listbox")), defaultPrevented: true })],
    ["j on the page while a dialog is open", () => press("j"), { querySelector: () => ({}) }],
  ])("leaves alone %s", (_name, make, page = undefined) => {
    vi.stubGlobal("document", page);
    try {
      const r = recorder();
      const h = createVimKeyHandler(() => r.actions);
      const e = make();
      h.onKey(e);
      expect(r.calls).toEqual([]);
      expect(e.prevented).toBe(false);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("keeps Escape's default when it does nothing, and hides the pop-up", () => {
    const r = recorder();
    const h = createVimKeyHandler(() => r.actions);
    const esc = press("Escape");
    h.onKey(esc);
    expect(esc.prevented).toBe(true);
    expect(r.intents()).toEqual([["escape"]]);
    const x = press("x");
    h.onKey(press("]"));
    h.onKey(x);
    expect(x.prevented).toBe(true);
  });

  it("search mode lets letters through and Enter commits", () => {
    const r = recorder();
    const h = createVimKeyHandler(() => r.actions);
    h.onKey(press("/"));
    h.setMode("search");
    const a = press("a");
    h.onKey(a);
    const shiftEnter = press("Enter", { shiftKey: true });
    h.onKey(shiftEnter);
    h.onKey(press("Enter"));
    expect([a.prevented, shiftEnter.prevented]).toEqual([false, false]);
    expect(r.intents()).toEqual([["startSearch"], ["commitSearch"]]);
  });

  it("returning to normal mode shows the typed count and hides the pop-up", () => {
    const r = recorder();
    const h = createVimKeyHandler(() => r.actions);
    h.onKey(press("4"));
    h.setMode("insert");
    h.setMode("normal");
    expect(r.calls.slice(-2)).toEqual([
      ["whichKey", null],
      ["pending", "4"],
    ]);
  });

  it("dispose cancels a running prefix timer", () => {
    const r = recorder();
    const h = createVimKeyHandler(() => r.actions);
    h.onKey(press("z"));
    const before = r.calls.length;
    h.dispose();
    vi.advanceTimersByTime(5000);
    expect(r.calls.length).toBe(before);
  });
});
