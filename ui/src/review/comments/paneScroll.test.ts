import { describe, expect, it } from "vitest";
import { paneScroller } from "./paneScroll";

const box = (name: string, scrollHeight: number, clientHeight: number, overflowY: string) => ({
  name,
  scrollHeight,
  clientHeight,
  scrollTop: 0,
  overflowY,
  scrollTo() {},
});
type Box = ReturnType<typeof box>;
const overflow = (e: { overflowY?: string }) => e.overflowY ?? "visible";

describe("the comments pane's scroller", () => {
  const pane = box("pane", 900, 600, "visible");
  it.each<[string, Box[], string]>([
    ["the list under a clamped comment body", [box("clamped body", 80, 60, "hidden"), box("list", 2000, 600, "auto")], "list"],
    ["a list that overflows by 4 px or less does not count", [box("list", 604, 600, "auto")], "pane"],
    ["the pane when nothing inside scrolls", [box("clamped body", 80, 60, "hidden")], "pane"],
    ["the first of two that scroll", [box("list", 2000, 600, "scroll"), box("code block", 300, 100, "auto")], "list"],
  ])("%s", (_name, inner, want) => {
    expect(paneScroller(pane, inner, overflow).name).toBe(want);
  });
});
