import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { ThemeThumbnail } from "./ThemeThumbnail";
import { builtinThemes } from "./themes";

describe("ThemeThumbnail", () => {
  it("draws its five rows in the theme's own colours", () => {
    const theme = builtinThemes[1];
    const html = renderToStaticMarkup(<ThemeThumbnail theme={theme} />);
    expect(html).toContain(`--add-bg:${theme.cssVars["add-bg"]}`);
    expect(html).toContain(`--code-bg:${theme.cssVars["code-bg"]}`);
    const widths = [...html.matchAll(/width:(\d+)%/g)].map((m) => Number(m[1]));
    expect(widths).toEqual([42, 66, 54, 78, 48]);
    const rows = [...html.matchAll(/height:9px|h-\[9px\][^>]*style="background:([^"]+)"/g)].map((m) => m[1] ?? null);
    expect(rows.filter(Boolean)).toEqual(["var(--hunk-bg)", "var(--del-bg)", "var(--add-bg)"]);
  });
});
