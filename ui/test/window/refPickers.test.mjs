// The range pickers in the real window, on a repository the test makes with
// 20 branches and 1,000 tags.
import { after, before, describe, it } from "node:test";
import { refPickerJourneys } from "../journeys/refPickers.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { addManyRefs } from "./support/manyRefs.mjs";
import { windowApp } from "./support/windowApp.mjs";

describe("ref pickers of many refs in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let fixture;
  before(async () => {
    repo = makeRepo({ "a.txt": "one\n" });
    fixture = { order: addManyRefs(repo) };
    j = await startJourney({ recent: [repo.dir] });
    await j.openRecent(repo.name);
    await j.driver.waitFor(() => j.driver.execute("return !!document.querySelector('[data-testid=\"workspace-header\"]')"), "the review screen");
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  for (const [title, journey] of refPickerJourneys) {
    it(title, async () => {
      await journey(windowApp(j), fixture);
    });
  }
});
