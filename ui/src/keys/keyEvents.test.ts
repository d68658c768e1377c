import { describe, expect, it } from "vitest";
import { isScreenKey } from "./keyEvents";

/** A page of one target: `ancestors` are the selectors the target lies inside, `open` those present anywhere. */
function page(ancestors: string[], open: string[]) {
  const matches = (list: string[], selector: string) => selector.split(", ").some((s) => list.includes(s));
  const target = { closest: (selector: string) => (matches(ancestors, selector) ? {} : null) } as unknown as EventTarget;
  const root = { querySelector: (selector: string) => (matches(open, selector) ? ({} as Element) : null) };
  return { target, root };
}

describe("isScreenKey", () => {
  it.each([
    ["a plain press on the page", [], [], false, true],
    ["a press another handler took", [], [], true, false],
    ["inside a dialog", ['[role="dialog"]'], [], false, false],
    ["inside an open select's list", ['[role="listbox"]'], [], false, false],
    ["inside a menu", ['[role="menu"]'], [], false, false],
    ["on the page while a dialog is open", [], ['[role="dialog"][data-state="open"]'], false, false],
    ["on the page while an alert dialog is open", [], ['[role="alertdialog"][data-state="open"]'], false, false],
    ["on a select's trigger before its open list takes the focus", [], ['[role="combobox"][aria-expanded="true"]'], false, false],
  ])("%s", (_name, ancestors, open, prevented, expected) => {
    const { target, root } = page(ancestors, open);
    expect(isScreenKey({ target, defaultPrevented: prevented }, root)).toBe(expected);
  });
});
