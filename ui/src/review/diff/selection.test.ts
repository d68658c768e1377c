import { describe, expect, it } from "vitest";
import { selectedRowRange, selectionText } from "./selection";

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
const sel = (toString: string, anchorNode: unknown, focusNode: unknown = anchorNode) => ({ toString: () => toString, anchorNode, focusNode });

describe("selectionText", () => {
  it.each([
    ["trims", sel("  a b \n", text(row(1))), undefined, "a b"],
    ["empty is none", sel("   ", text(row(1))), undefined, null],
    ["outside the diff counts without a scope", sel("x", text(outside)), undefined, "x"],
    ["outside the diff is none with the diff scope", sel("x", text(outside)), "diff", null],
    ["inside the diff with the diff scope", sel("x", text(row(2))), "diff", "x"],
    ["no selection", null, undefined, null],
  ] as const)("%s", (_, selection, scope, expected) => {
    expect(selectionText(scope, selection)).toBe(expected);
  });

  it("keeps the first 8000 characters", () => {
    expect(selectionText(undefined, sel("a".repeat(7999) + "bc", text(outside)))).toBe("a".repeat(7999) + "b");
  });
});

describe("selectedRowRange", () => {
  it.each([
    ["both ends in rows, backwards", sel("x", text(row(14)), text(row(10))), { start: 10, end: 14 }],
    ["one end in a row", sel("x", text(outside), text(row(7))), { start: 7, end: 7 }],
    ["an element end", sel("x", row(3), text(row(5))), { start: 3, end: 5 }],
    ["neither end in a row", sel("x", text(outside), text(scroller)), null],
    ["no selection", null, null],
  ] as const)("%s", (_, selection, expected) => {
    expect(selectedRowRange(selection)).toEqual(expected);
  });
});
