import { describe, expect, it } from "vitest";
import { readSelection, selectedRowRange } from "./selection";

// A tiny stand-in for the page: elements know their ancestors and attributes.
interface FakeElement {
  attrs: Record<string, string>;
  parent: FakeElement | null;
  getAttribute(name: string): string | null;
  closest(selector: string): FakeElement | null;
}
function element(attrs: Record<string, string>, parent: FakeElement | null = null): FakeElement {
  const el: FakeElement = {
    attrs,
    parent,
    getAttribute: (name: string) => attrs[name] ?? null,
    closest(selector: string): FakeElement | null {
      const match = /^\[([\w-]+)(?:="([^"]*)")?\]$/.exec(selector)!;
      for (let at: FakeElement | null = el; at; at = at.parent) {
        const value = at.attrs[match[1]];
        if (value !== undefined && (match[2] === undefined || value === match[2])) return at;
      }
      return null;
    },
  };
  return el;
}
const text = (parent: FakeElement) => ({ parentElement: parent });

const scroller = element({ "data-testid": "diff-scroll" });
const row = (n: number) => element({ "data-diff-row": "", "data-row": String(n) }, scroller);
const outside = element({});
const sel = (toString: string, anchorNode: unknown, focusNode: unknown = anchorNode, isCollapsed = false) => ({
  toString: () => toString,
  anchorNode,
  focusNode,
  isCollapsed,
});
const cell = (n: number, side: string) => element({ "data-side": side }, row(n));

describe("selectedRowRange", () => {
  it.each([
    ["both ends in rows, backwards", sel("x", text(row(14)), text(row(10))), { start: 10, end: 14 }],
    ["one end in a row", sel("x", text(outside), text(row(7))), { start: 7, end: 7 }],
    ["an element end", sel("x", row(3), text(row(5))), { start: 3, end: 5 }],
    ["neither end in a row", sel("x", text(outside), text(scroller)), null],
    // A plain click leaves a collapsed selection in the row: nothing is selected.
    ["a click", sel("", text(row(9)), text(row(9)), true), null],
    ["an empty selection across rows", sel("", text(row(9)), text(row(12))), null],
    ["no selection", null, null],
  ] as const)("%s", (_, selection, expected) => {
    expect(selectedRowRange(selection)).toEqual(expected);
  });
});

describe("readSelection", () => {
  it.each([
    ["a drag on the new side", sel("x", text(cell(3, "new")), text(cell(5, "new"))), { rows: { start: 3, end: 5 }, side: "new" }],
    ["the side the drag started on wins", sel("x", text(cell(5, "old")), text(cell(3, "new"))), { rows: { start: 3, end: 5 }, side: "old" }],
    ["unified rows have no side", sel("x", text(row(2)), text(row(4))), { rows: { start: 2, end: 4 }, side: null }],
    ["a click", sel("", text(cell(3, "new")), text(cell(3, "new")), true), null],
  ] as const)("%s", (_, selection, expected) => {
    expect(readSelection(selection)).toEqual(expected);
  });
});
