import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { ThemeProvider, type ThemeContextValue } from "./ThemeProvider";
import { themeFromImported } from "./themes";
import { useTheme } from "./useTheme";

function read(props: Omit<Parameters<typeof ThemeProvider>[0], "children">): ThemeContextValue {
  let value: ThemeContextValue | undefined;
  const Probe = () => {
    value = useTheme();
    return null;
  };
  renderToStaticMarkup(
    <ThemeProvider {...props}>
      <Probe />
    </ThemeProvider>,
  );
  return value!;
}

const kanagawa = themeFromImported({
  name: "kanagawa",
  appearance: "dark",
  cssVars: {},
  textmate: { name: "nvim-kanagawa", type: "dark", colors: {}, settings: [] },
});

describe("theme provider", () => {
  it("lists the built-ins, then imported themes, and finds the active one", () => {
    expect(read({ themeId: "gruvbox-dark" }).theme.shikiTheme).toBe("gruvbox-dark-medium");
    expect(read({ themeId: "gruvbox-dark-medium" }).theme.id).toBe("tokyo-night");
    expect(read({ themeId: "tokyo-night", extraThemes: [] }).themes).toHaveLength(5);
    const withImported = read({ themeId: "nvim-kanagawa", extraThemes: [kanagawa] });
    expect(withImported.themes.map((t) => t.id).slice(4)).toEqual(["gruvbox-dark", "nvim-kanagawa"]);
    expect(withImported.theme).toBe(kanagawa);
  });

  it("hands theme changes to its handler, or drops them without one", () => {
    const asked: string[] = [];
    read({ themeId: "tokyo-night", onThemeChange: (id) => asked.push(id) }).setThemeId("rose-pine");
    expect(asked).toEqual(["rose-pine"]);
    expect(() => read({ themeId: "tokyo-night" }).setThemeId("rose-pine")).not.toThrow();
  });

  it("useTheme outside a provider is a programming error", () => {
    const Lost = () => {
      useTheme();
      return null;
    };
    expect(() => renderToStaticMarkup(<Lost />)).toThrow("useTheme must be used within a ThemeProvider");
  });
});
