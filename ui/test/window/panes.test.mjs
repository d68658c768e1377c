// The review screen's keys and panes in the real window, on a repository the
// test makes: a branch feature at the first commit, a second commit on main
// (the default range, feature...main), and uncommitted edits of two files.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { waitFor } from "../journeys/diff.mjs";
import { paletteJourney, paneJourneys } from "../journeys/panes.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

// Enough changed files that the palette lists more than one screen of them.
const pages = Array.from({ length: 60 }, (_, i) => `www/p${String(i + 1).padStart(2, "0")}.txt`);

/** Twenty numbered lines, with `edits` (line number → text) in place of some. */
const lines = (edits = {}) => Array.from({ length: 20 }, (_, i) => edits[i + 1] ?? `const v${i + 1} = ${i + 1};`).join("\n") + "\n";

describe("review keys and panes in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let app;
  before(async () => {
    repo = makeRepo({ "src/main.ts": lines(), "src/extra.ts": lines(), "src/app.ts": lines(), ...Object.fromEntries(pages.map((p) => [p, "one\n"])) });
    repo.git("branch", "feature");
    writeFileSync(join(repo.dir, "src/app.ts"), lines({ 5: "render(document.body);" }));
    repo.git("commit", "-q", "-am", "second");
    writeFileSync(join(repo.dir, "src/main.ts"), lines({ 3: "const three = 3;", 15: "const fifteen = 15;" }));
    writeFileSync(join(repo.dir, "src/extra.ts"), lines({ 8: "const eight = 8;" }));
    for (const p of pages) writeFileSync(join(repo.dir, p), "two\n");
    j = await startJourney({ recent: [repo.dir] });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.pickFile("src/main.ts");
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  const fixture = {
    working: { path: "src/main.ts" },
    range: { path: "src/app.ts", query: "render" },
    // The engine's order: by path.
    palette: { order: ["src/extra.ts", "src/main.ts", ...pages] },
    // A real revert; the watcher tells the window.
    revert: { path: "src/extra.ts", undo: async () => repo.git("checkout", "--", "src/extra.ts") },
  };

  // First, while every file of the change is still in it.
  for (const [title, journey] of [paletteJourney, ...paneJourneys]) {
    it(title, async () => {
      await journey(app, fixture);
    });
  }

  it("an agent's commit and branch switch reach the commit list and the header", async () => {
    await app.click('[aria-label="Diff source"] [data-value="workingTree"]');
    await waitFor(app, "the tree watched", () => document.querySelector('[data-testid="watch-state"]')?.textContent === "watching");
    repo.git("commit", "-q", "-am", "agent: tidy the constants");
    // The commit empties the working tree's diff, then the facts follow.
    await waitFor(app, "the clean tree", () => document.querySelector('[data-testid="diff-placeholder"]')?.textContent.startsWith("Working tree is clean"));
    await app.click('[aria-label="Diff source"] [data-value="commit"]');
    await waitFor(
      app,
      "the agent's commit first in the list and on screen",
      (s) =>
        document.querySelector('[data-testid="commit-list"] [data-commit-id] span')?.textContent === s &&
        document.querySelector('[data-testid="commit-list"] [aria-current="true"] span')?.textContent === s,
      "agent: tidy the constants",
    );
    await app.click('[aria-label="Diff source"] [data-value="workingTree"]');
    await waitFor(app, "the tree watched again", () => document.querySelector('[data-testid="watch-state"]')?.textContent === "watching");
    repo.git("checkout", "-q", "-b", "agent-branch");
    await waitFor(app, "the new branch in the header", () => document.querySelector('[data-testid="branch-chip"]')?.textContent === "agent-branch");
    await j.screenshot("panes-agent-branch");
  });
});
