import { describe, expect, it } from "vitest";
import { stackWith, type OverlayName } from "./useOverlays";

describe("stackWith", () => {
  it.each<[string, OverlayName[], OverlayName, boolean, OverlayName[]]>([
    ["the palette opens over the shortcuts dialog", ["shortcuts"], "palette", true, ["shortcuts", "palette"]],
    ["opening an open one brings it to the top", ["palette", "shortcuts"], "palette", true, ["shortcuts", "palette"]],
    ["closing the lower one keeps the top one", ["shortcuts", "palette"], "shortcuts", false, ["palette"]],
    ["closing a closed one changes nothing", ["shortcuts"], "palette", false, ["shortcuts"]],
  ])("%s", (_, stack, name, open, want) => {
    expect(stackWith(stack, name, open)).toEqual(want);
  });

  it("answers the same stack when nothing closes, so nothing redraws", () => {
    const stack: OverlayName[] = ["shortcuts"];
    expect(stackWith(stack, "palette", false)).toBe(stack);
  });
});
