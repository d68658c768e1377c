// Onboarding, the welcome screen and the shell in the real window, against
// the real back end: repositories made with git, a HOME of the test's own,
// a fake `claude` on PATH, and the folder picker answered through
// TAVRO_TEST_DIALOG_OPEN.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { shellJourneys } from "../journeys/shell.mjs";
import { onboardingJourney, refusedJourney, welcomeJourneys } from "../journeys/welcome.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const skip = windowMissing() ?? false;

/** A folder holding a `claude` that answers its version and lists no MCP servers. */
function fakeClaude() {
  const dir = mkdtempSync(join(tmpdir(), "tavro-fake-claude-"));
  const claude = join(dir, "claude");
  writeFileSync(claude, '#!/bin/sh\ncase "$1" in\n  --version) echo "2.1.0 (Claude Code)" ;;\n  mcp) [ "$2" = list ] && echo "No MCP servers configured." ;;\nesac\nexit 0\n');
  chmodSync(claude, 0o755);
  return { env: { PATH: `${dir}:${process.env.PATH}` }, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

describe("first start in the window", { skip }, () => {
  let claude;
  let home;
  before(() => {
    claude = fakeClaude();
    home = mkdtempSync(join(tmpdir(), "tavro-journey-"));
  });
  after(() => {
    claude?.remove();
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  it(onboardingJourney[0], async () => {
    const j = await startJourney({ settings: null, env: claude.env, home });
    try {
      await onboardingJourney[1](windowApp(j));
    } finally {
      await j.close();
    }
  });

  it("starts again on the welcome screen in the stored theme from its first paint", async () => {
    const j = await startJourney({ settings: null, env: claude.env, home });
    try {
      // Read as soon as the page has loaded, before anything could apply a theme late.
      const first = await j.driver.execute("return [document.documentElement.dataset.theme, getComputedStyle(document.body).backgroundColor]");
      assert.deepEqual(first, ["rose-pine", "rgb(25, 23, 36)"]);
      await j.driver.waitFor(() => j.driver.execute("return !!document.querySelector('[data-screen=\"welcome\"]')"), "the welcome screen");
      await j.screenshot("welcome-empty-rose-pine");
    } finally {
      await j.close();
    }
  });
});

describe("welcome screen in the window", { skip }, () => {
  let j;
  let dirty;
  let clean;
  let fixture;
  before(async () => {
    dirty = makeRepo({ "a.txt": "one\n" }, { "a.txt": "two\n" });
    clean = makeRepo({ "b.txt": "one\n" });
    fixture = {
      // Stored newest first: the clean one; the dirty one needs attention and goes first.
      recents: { names: [dirty.name, clean.name], divider: 1 },
      open: { key: "2", name: clean.name },
      picked: { name: dirty.name },
    };
    j = await startJourney({ recent: [clean.dir, dirty.dir], env: { TAVRO_TEST_DIALOG_OPEN: dirty.dir } });
  });
  after(async () => {
    await j?.close();
    dirty?.remove();
    clean?.remove();
  });

  for (const [title, journey] of [...welcomeJourneys, ...shellJourneys]) {
    it(title, async () => {
      await journey(windowApp(j), fixture);
    });
  }
});

describe("a refused folder in the window", { skip }, () => {
  let j;
  let outside;
  before(async () => {
    outside = mkdtempSync(join(tmpdir(), "tavro-not-a-repo-"));
    j = await startJourney({ env: { TAVRO_TEST_DIALOG_OPEN: outside } });
  });
  after(async () => {
    await j?.close();
    if (outside) rmSync(outside, { recursive: true, force: true });
  });

  it(refusedJourney[0], async () => {
    await refusedJourney[1](windowApp(j), { refused: { text: `Could not open ${outside}: not a git repository` } });
  });
});
