import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { UpdateState } from "../stores/updateMachine";
import { UpdateCard } from "./UpdateCard";

function render(state: UpdateState) {
  const html = renderToStaticMarkup(<UpdateCard state={state} onAction={() => {}} />);
  const line = /data-testid="update-line">(.*?)<\/p>/.exec(html)![1];
  const button = /<button([^>]*)>(.*?)<\/button>/.exec(html)!;
  return {
    html,
    line: line.replace(/<[^>]+>/g, ""),
    lineHtml: line,
    button: button[2],
    disabled: / disabled=""/.test(button[1]),
    primary: /[" ]bg-accent[" ]/.test(button[1]),
  };
}

describe("update card", () => {
  it.each<[UpdateState, string, string, { disabled?: boolean; primary?: boolean }]>([
    [{ kind: "idle" }, "Tavro v0.14.0", "Check for updates", {}],
    [{ kind: "checking" }, "Checking for updates…", "Checking…", { disabled: true }],
    [{ kind: "upToDate" }, "You’re on the latest version (v0.14.0).", "Check for updates", {}],
    [{ kind: "available", version: "1.2.3" }, "v1.2.3 is available.", "Download update", { primary: true }],
    [{ kind: "downloading", version: "1.2.3", percent: null }, "Downloading v1.2.3…", "Downloading…", { disabled: true }],
    [{ kind: "downloading", version: "1.2.3", percent: 40 }, "Downloading v1.2.3 · 40%", "Downloading…", { disabled: true }],
    [{ kind: "ready", version: "1.2.3" }, "v1.2.3 is ready.", "Restart to update", { primary: true }],
    [
      { kind: "error", message: "The update failed verification and was not installed." },
      "The update failed verification and was not installed.",
      "Check for updates",
      {},
    ],
  ])("%j reads %s with the button %s", (state, line, button, flags) => {
    const shown = render(state);
    expect(shown.line).toBe(line);
    expect(shown.button).toBe(button);
    expect(shown.disabled).toBe(flags.disabled ?? false);
    expect(shown.primary).toBe(flags.primary ?? false);
  });

  it("puts the versions in monospace and the error in the danger colour", () => {
    expect(render({ kind: "idle" }).lineHtml).toContain('<span class="font-mono">v0.14.0</span>');
    expect(render({ kind: "downloading", version: "1.2.3", percent: 5 }).lineHtml).toContain('<span class="font-mono">v1.2.3</span>');
    expect(render({ kind: "upToDate" }).lineHtml).toContain('<span class="font-mono text-fg-muted">(v0.14.0)</span>');
    expect(render({ kind: "error", message: "x" }).lineHtml).toContain('class="text-danger"');
  });

  it("shows the progress bar only while downloading: a sweep until the size is known, then the percent", () => {
    expect(render({ kind: "ready", version: "1" }).html).not.toContain('role="progressbar"');
    const sweeping = render({ kind: "downloading", version: "1", percent: null }).html;
    expect(sweeping).toContain("animate-tavro-sweep");
    expect(sweeping).not.toContain("aria-valuenow");
    const known = render({ kind: "downloading", version: "1", percent: 40 }).html;
    expect(known).toContain('aria-valuenow="40"');
    expect(known).toContain("width:40%");
  });
});
