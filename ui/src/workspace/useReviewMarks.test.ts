import { describe, expect, it } from "vitest";
import { isUndoViewedKey } from "./useReviewMarks";

describe("undo key", () => {
  const press = (key: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean; prevented?: boolean } = {}) => ({
    key,
    ctrlKey: !!mods.ctrl,
    metaKey: !!mods.meta,
    shiftKey: !!mods.shift,
    defaultPrevented: !!mods.prevented,
    target: null,
  });
  it.each([
    ["Ctrl+Z", press("z", { ctrl: true }), true],
    ["Cmd+Z", press("z", { meta: true }), true],
    ["Ctrl+Z with Caps Lock", press("Z", { ctrl: true }), true],
    ["Ctrl+Shift+Z, a redo", press("Z", { ctrl: true, shift: true }), false],
    ["plain z", press("z"), false],
    ["Ctrl+Y", press("y", { ctrl: true }), false],
    ["Ctrl+Z a dialog or menu already took", press("z", { ctrl: true, prevented: true }), false],
  ])("%s", (_name, event, undoes) => {
    expect(isUndoViewedKey(event)).toBe(undoes);
  });
});
