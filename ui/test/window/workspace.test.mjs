// The review workspace in the real window, on repositories the test makes:
// one with uncommitted changes, one clean whose files the test then edits.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { workspaceJourneys } from "../journeys/workspace.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

/** Forty numbered lines, with `edits` (line number → text) in place of some. */
const lines = (edits = {}) => Array.from({ length: 40 }, (_, i) => edits[i + 1] ?? `const v${i + 1} = ${i + 1};`).join("\n") + "\n";

describe("review workspace in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let clean;
  let app;
  before(async () => {
    const before = { 4: "let loading = 0;", 26: "if (loading) stop();" };
    const files = ["assets/logo.txt", "docs/guide.md", "docs/notes.md", "scripts/dev.sh", "src/app/main.ts", "ui/view.ts", "README.md"];
    repo = makeRepo(
      { ...Object.fromEntries(files.map((f) => [f, "one\n"])), "src/stores/repoStore.ts": lines(before) },
      {
        ...Object.fromEntries(files.map((f) => [f, "two\n"])),
        "src/stores/repoStore.ts": lines({ 4: "let loadingRepo = 1;", 26: "if (loadingRepo) stop();" }),
      },
    );
    clean = makeRepo({ "src/live.ts": lines() });
    j = await startJourney({ recent: [repo.dir, clean.dir] });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.pickFile("src/stores/repoStore.ts");
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
    clean?.remove();
  });

  const fixture = () => ({
    search: { path: "src/stores/repoStore.ts", query: "loading", count: 4 },
    clean: { name: clean.name },
    live: {
      path: "src/live.ts",
      text: "edited on disk",
      // Real writes; the watcher tells the window.
      change: async (n) => {
        const edits =
          n === 1 ? { 3: "const three = 3;", 30: "const thirty = 30;" } : { 3: "const three = 3;", 30: "const thirty = 30;", 38: "// edited on disk" };
        writeFileSync(join(clean.dir, "src/live.ts"), lines(edits));
      },
    },
  });

  for (const [title, journey] of workspaceJourneys) {
    it(title, async () => {
      await journey(app, fixture());
    });
  }
});
