// Viewed marks, comments and notes in the real window, on a repository the
// test makes. No agent owns the review here, so comments stay queued.
import { after, before, describe, it } from "node:test";
import { markJourneys } from "../journeys/marks.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { makeValuesRepo, NEW, OLD } from "./support/valuesRepo.mjs";
import { windowApp } from "./support/windowApp.mjs";

describe("review marks in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let other;
  let app;
  before(async () => {
    repo = makeValuesRepo();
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
