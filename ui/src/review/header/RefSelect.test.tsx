import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { RefSelect } from "./RefSelect";

const trigger = (value: string | null, tags: string[]) =>
  renderToStaticMarkup(<RefSelect label="Base" value={value} onChange={() => {}} branches={["main", "feature"]} tags={tags} />);

describe("RefSelect's trigger", () => {
  it.each([
    ["v1.0", ["v1.0"], "tag"],
    ["main", ["v1.0"], "branch"],
    ["feature", [], "branch"],
  ])("shows %s among tags %o with the %s icon", (value, tags, kind) => {
    const html = trigger(value, tags);
    expect(html).toContain(`data-ref-kind="${kind}"`);
    expect(html).toContain(value);
    expect(html).toContain('aria-label="Base"');
  });

  it("shows its label as placeholder and no icon without a value", () => {
    const html = trigger(null, ["v1.0"]);
    expect(html).not.toContain("data-ref-kind");
    expect(html).toContain(">Base<");
  });
});
