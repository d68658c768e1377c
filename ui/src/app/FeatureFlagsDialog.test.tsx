import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { FlagRow } from "./FeatureFlagsDialog";

const flag = { key: "split-review", label: "Split review", description: "Two panes.", default: false };

describe("feature flag row", () => {
  it.each([true, false])("a switch that reports %s and names its flag", (on) => {
    const html = renderToStaticMarkup(<FlagRow flag={flag} on={on} onToggle={() => {}} />);
    for (const attribute of ['role="switch"', `aria-checked="${on}"`, 'aria-label="Toggle Split review"', 'data-flag="split-review"'])
      expect(html).toContain(attribute);
    expect(html).toContain("Two panes.");
  });
});
