// Viewed marks, comments and notes in the real window, on a repository the
// test makes. No agent owns the review here, so comments stay queued.
import { after, before, describe, it } from "node:test";
import { markJourneys } from "../journeys/marks.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const lines = (n, word) => Array.from({ length: n }, (_, i) => `export const ${word}${i} = ${i};\n`).join("");
const OLD = lines(40, "value");
// Two hunks: lines 4 to 6 rewritten and one added, and line 31 rewritten.
const NEW = OLD.replace("value3 = 3", "value3 = 30")
  .replace("value4 = 4", "value4 = 40")
  .replace("value5 = 5;\n", "value5 = 50;\nexport const extra = 1;\n")
  .replace("value30 = 30", "value30 = 300");

describe("review marks in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let other;
  let app;
  before(async () => {
    repo = makeRepo({ "src/values.ts": OLD, "src/zeta.ts": "export const z = 1;\n" }, { "src/values.ts": NEW, "src/zeta.ts": "export const z = 2;\n" });
    other = makeRepo({ "src/values.ts": OLD }, { "src/values.ts": NEW });
    j = await startJourney({ recent: [repo.dir, other.dir] });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.pickFile("src/values.ts");
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
    other?.remove();
  });

  for (const [title, journey] of markJourneys) {
    it(title, async () => {
      await journey(app, { modified: { path: "src/values.ts" }, offline: true, repos: { same: repo.name, other: other.name } });
    });
  }
});
