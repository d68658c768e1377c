// The commit list's pages in the real window, on a repository of 120
// commits the test makes (clean, so it opens at its newest commit).
import { after, before, describe, it } from "node:test";
import { commitJourneys } from "../journeys/commits.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const TOTAL = 120;

describe("commit list in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let oldest;
  before(async () => {
    repo = makeRepo({ "a.txt": "one\n" });
    oldest = repo.git("rev-parse", "HEAD").trim();
    for (let n = 2; n <= TOTAL; n++) repo.git("commit", "-q", "--allow-empty", "-m", `commit ${n}`);
    j = await startJourney({ recent: [repo.dir] });
    await j.openRecent(repo.name);
    await j.driver.waitFor(() => j.driver.execute("return !!document.querySelector('[data-testid=\"commit-list\"] [data-commit-id]')"), "the commit list");
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  for (const [title, journey] of commitJourneys) {
    it(title, async () => {
      await journey(windowApp(j), { total: TOTAL, oldest });
    });
  }
});
