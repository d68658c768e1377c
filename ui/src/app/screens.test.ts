import { describe, expect, it } from "vitest";
import { initialScreen, isFlagsShortcut, screenAfterSettings } from "./screens";

describe("shell screens", () => {
  it.each([
    [false, false, "onboarding"],
    [false, true, "welcome"],
    [true, false, "review"],
    [true, true, "review"],
  ] as const)("repository open %s, onboarding done %s: %s", (repoOpen, done, screen) => {
    expect(initialScreen(repoOpen, done)).toBe(screen);
  });

  it("goes back from settings to the review only with a repository open", () => {
    expect([screenAfterSettings(true), screenAfterSettings(false)]).toEqual(["review", "welcome"]);
  });

  it.each([
    [{ altKey: true, metaKey: true, code: "KeyF" }, true],
    [{ altKey: true, metaKey: false, code: "KeyF" }, false],
    [{ altKey: false, metaKey: true, code: "KeyF" }, false],
    [{ altKey: true, metaKey: true, code: "KeyG" }, false],
  ])("flags shortcut %o: %s", (event, on) => {
    expect(isFlagsShortcut(event)).toBe(on);
  });
});
