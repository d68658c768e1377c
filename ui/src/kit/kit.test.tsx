import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { cn } from "../lib/cn";
import { Badge } from "./badge";
import { Button } from "./button";
import { Kbd } from "./kbd";
import { Progress } from "./progress";

const html = (node: React.ReactNode) => renderToStaticMarkup(node);

describe("kit", () => {
  it.each([
    [1.2, undefined, "100", "bg-ok"],
    [-0.5, undefined, "0", "bg-accent"],
    [0.999, undefined, "100", "bg-accent"],
    [1, "accent" as const, "100", "bg-accent"],
    [0.5, "ok" as const, "50", "bg-ok"],
  ])("Progress %d tone %s reports %s in %s", (value, tone, now, colour) => {
    const out = html(<Progress value={value} tone={tone} />);
    expect(out).toContain(`aria-valuenow="${now}"`);
    expect(out).toContain('role="progressbar"');
    expect(out).toContain(colour);
    expect(out).toContain(`width:${Math.min(1, Math.max(0, value)) * 100}%`);
  });

  it("Kbd shows one chip per key, or one chip for its children", () => {
    expect(html(<Kbd keys={["Ctrl", "K"]} />).match(/<kbd/g)).toHaveLength(2);
    expect(html(<Kbd>?</Kbd>).match(/<kbd/g)).toHaveLength(1);
  });

  it("Kbd passes its props on, with keys or without", () => {
    for (const node of [
      <Kbd title="help" data-k="1">
        ?
      </Kbd>,
      <Kbd keys={["g", "g"]} title="help" data-k="1" />,
    ]) {
      expect(html(node)).toMatch(/^<[a-z]+ [^>]*title="help"[^>]*data-k="1"/);
    }
  });

  it("Button with asChild renders its child with the button's look", () => {
    const out = html(
      <Button asChild variant="primary">
        <a href="https://example.com/">Install</a>
      </Button>,
    );
    expect(out).toMatch(/^<a [^>]*class="[^"]*bg-accent[^"]*"[^>]*>Install<\/a>$/);
    expect(out).not.toContain("<button");
  });

  it("a caller's class replaces a conflicting default", () => {
    const out = html(<Button className="h-10">x</Button>);
    expect(out).toContain("h-10");
    expect(out).not.toContain("h-8");
    expect(cn("px-2 text-fg", false, "px-4")).toBe("text-fg px-4");
    expect(cn("bg-danger/15", "bg-panel")).toBe("bg-panel");
  });

  it("Badge defaults and variants", () => {
    expect(html(<Badge>x</Badge>)).toContain("bg-panel-raised");
    const out = html(
      <Badge variant="ok" size="sm" mono>
        x
      </Badge>,
    );
    for (const c of ["bg-ok/12", "text-ok", "border-ok/20", "text-[10px]", "font-mono"]) expect(out).toContain(c);
  });
});
