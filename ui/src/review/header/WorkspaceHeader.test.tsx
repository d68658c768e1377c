import * as Tooltip from "@radix-ui/react-tooltip";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { RepoInfo } from "../../backend/types";
import type { UpdateState } from "../../stores/updateMachine";
import { SettingsButton, WorkspaceHeader, type WorkspaceHeaderProps } from "./WorkspaceHeader";

const repo: RepoInfo = { root: "/r/", name: "tavro", branch: "feature", head: "abc", isDirty: true, aheadOfUpstream: null };
const noop = () => {};

function render(over: Partial<WorkspaceHeaderProps> = {}) {
  const props: WorkspaceHeaderProps = {
    repo,
    sourceKind: "workingTree",
    viewMode: "unified",
    watching: true,
    watchError: null,
    refreshing: false,
    pendingChange: false,
    onSourceKind: noop,
    onViewMode: noop,
    onOpenPalette: noop,
    onOpenSettings: noop,
    onSwitchRepo: noop,
    ...over,
  };
  const html = renderToStaticMarkup(
    <Tooltip.Provider>
      <WorkspaceHeader {...props} />
    </Tooltip.Provider>,
  );
  const chip = html.match(/data-testid="branch-chip"[^>]*>([^<]*)</)?.[1] ?? null;
  const watch = html.match(/data-testid="watch-state"[^>]*><span[^>]*><\/span>([^<]+)</)?.[1] ?? null;
  return { html, chip, watch };
}

describe("WorkspaceHeader", () => {
  it.each([
    ["feature", "feature"],
    [null, "detached"],
  ])("shows branch %s as %s", (branch, chip) => {
    expect(render({ repo: { ...repo, branch } }).chip).toBe(chip);
  });

  it.each<[string, Partial<WorkspaceHeaderProps>, string | null, boolean]>([
    ["watching", {}, "watching", false],
    ["a reload", { refreshing: true }, "syncing", true],
    ["a pending change", { pendingChange: true }, "watching", true],
    ["no watch", { watching: false }, null, false],
    ["a commit", { sourceKind: "commit" }, null, false],
    ["a watch that could not start", { watching: false, watchError: "inotify watch limit reached" }, "Not watching: inotify watch limit reached", false],
    ["a failed watch, then a commit", { watching: false, watchError: "x", sourceKind: "commit" }, null, false],
  ])("watch state with %s", (_, over, word, pulsing) => {
    const { html, watch } = render(over);
    expect(watch).toBe(word);
    expect(html.includes("animate-tavro-pulse")).toBe(pulsing);
  });

  it("marks the current source and view mode", () => {
    const { html } = render({ sourceKind: "range", viewMode: "split" });
    const checked = [...html.matchAll(/aria-checked="true"[^>]*data-value="([^"]+)"/g)].map((m) => m[1]);
    expect(checked).toEqual(["range", "split"]);
    expect(html).toContain('aria-label="Diff source"');
    expect(html).toContain('aria-label="View mode"');
  });

  it.each<[UpdateState, string, boolean]>([
    [{ kind: "idle" }, "Settings", false],
    [{ kind: "downloading", version: "1.2.0", percent: 10 }, "Settings \u2014 update available", true],
    [{ kind: "ready", version: "1.2.0" }, "Settings \u2014 update ready", true],
  ])("settings button in %o", (update, label, dot) => {
    const html = renderToStaticMarkup(
      <Tooltip.Provider>
        <SettingsButton state={update} onClick={noop} />
      </Tooltip.Provider>,
    );
    expect(html).toContain(`aria-label="${label}"`);
    expect(html.includes('data-testid="update-dot"')).toBe(dot);
  });

  it("is a window drag area", () => {
    expect(render().html).toMatch(/<header[^>]*data-tavro-drag-region/);
  });
});
