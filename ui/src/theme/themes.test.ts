import { describe, expect, it } from "vitest";
import type { ImportedTheme } from "../backend/types";
import { applyTheme, builtinThemes, defaultTheme, findBuiltinTheme, themeFromImported, themeVariables } from "./themes";

/** Records what a theme writes on an element. */
function fakeElement() {
  const props = new Map<string, string>();
  const attrs = new Map<string, string>();
  const style = { colorScheme: "", setProperty: (k: string, v: string) => props.set(k, v) };
  return { props, attrs, style, setAttribute: (k: string, v: string) => attrs.set(k, v) };
}

describe("themes", () => {
  it("has five built-in dark themes with all 26 variables, Tokyo Night first", () => {
    expect(builtinThemes.map((t) => [t.id, t.name, t.shikiTheme])).toEqual([
      ["tokyo-night", "Tokyo Night", "tokyo-night"],
      ["catppuccin-mocha", "Catppuccin Mocha", "catppuccin-mocha"],
      ["rose-pine", "Rosé Pine", "rose-pine"],
      ["github-dark", "GitHub Dark", "github-dark"],
      ["gruvbox-dark", "Gruvbox Dark", "gruvbox-dark-medium"],
    ]);
    expect(themeVariables).toHaveLength(26);
    for (const t of builtinThemes) {
      expect(Object.keys(t.cssVars)).toEqual([...themeVariables]);
      expect([t.appearance, t.source]).toEqual(["dark", "builtin"]);
    }
    expect(defaultTheme.id).toBe("tokyo-night");
    expect(findBuiltinTheme("github-dark").cssVars["del-bg-strong"]).toBe("rgba(248, 81, 73, 0.40)");
  });

  it.each([
    ["gruvbox-dark", "gruvbox-dark"],
    ["gruvbox-dark-medium", "tokyo-night"],
    ["nvim-kanagawa", "tokyo-night"],
    [null, "tokyo-night"],
  ])("findBuiltinTheme(%j) is %s", (id, found) => expect(findBuiltinTheme(id).id).toBe(found));

  it("derives a theme from an imported one, sharing its variables", () => {
    const imported: ImportedTheme = {
      name: "kanagawa",
      appearance: "light",
      cssVars: { bg: "#fff" },
      textmate: { name: "nvim-kanagawa", type: "light", colors: {}, settings: [] },
    };
    const theme = themeFromImported(imported);
    expect(theme).toEqual({
      id: "nvim-kanagawa",
      name: "kanagawa",
      appearance: "light",
      shikiTheme: "nvim:kanagawa",
      source: "imported",
      cssVars: { bg: "#fff" },
    });
    expect(theme.cssVars).toBe(imported.cssVars);
  });

  it("applies variables, id and colour scheme, removing nothing", () => {
    const el = fakeElement();
    applyTheme(findBuiltinTheme("rose-pine"), el as unknown as HTMLElement);
    expect(el.props.size).toBe(26);
    expect(el.props.get("--panel-raised")).toBe("#26233a");
    applyTheme(
      {
        ...themeFromImported({
          name: "x",
          appearance: "light",
          cssVars: { bg: "#fafafa" },
          textmate: { name: "nvim-x", type: "light", colors: {}, settings: [] },
        }),
      },
      el as unknown as HTMLElement,
    );
    expect(el.props.get("--bg")).toBe("#fafafa");
    expect(el.props.get("--panel-raised")).toBe("#26233a");
    expect(el.attrs.get("data-theme")).toBe("nvim-x");
    expect(el.style.colorScheme).toBe("light");
  });
});
