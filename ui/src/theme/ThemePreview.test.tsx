import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { builtinThemes } from "./themes";
import { ThemePreview } from "./ThemePreview";

const theme = builtinThemes[2];
const render = (compact: boolean) => renderToStaticMarkup(<ThemePreview cssVars={theme.cssVars} shikiTheme={theme.shikiTheme} compact={compact} />);

describe("theme preview", () => {
  it("draws the sample hunk in the given theme, the changed words on the strong colours", () => {
    const html = render(false);
    expect(html).toContain(`--del-bg-strong:${theme.cssVars["del-bg-strong"]}`);
    expect(html).toMatch(/retry\.ts<\/span><span class="ml-auto text-ok">\+3<\/span><span class="text-danger">-2<\/span>/);
    expect(html).toContain("@@ -14,7 +14,8 @@ fn retry(opts)");
    const rows = [...html.matchAll(/data-preview-line[^>]*>(.*?)<\/div>/g)].map((m) => m[1].replace(/<[^>]+>/g, "|").replace(/\|+/g, "|"));
    expect(rows).toHaveLength(8);
    expect(rows[2]).toBe("|16|-|  const delay = |200|;|");
    expect(rows[4]).toBe("|17|+|  const jitter = rand(50);|");
    expect(html).toContain('<span class="rounded-[2px] bg-del-bg-strong">200</span>');
    expect(html).toContain('<span class="rounded-[2px] bg-add-bg-strong">base * 2</span>');
  });

  it("leaves out the file header when compact", () => {
    expect(render(true)).not.toContain("retry.ts");
  });
});
