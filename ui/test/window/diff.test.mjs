// The diff journeys in the real window against a repository made with git.
import { after, before, describe, it } from "node:test";
import { diffFixture, diffJourneys } from "../journeys/diff.mjs";
import { changeRepo, LOCK_LINES } from "./changeRepo.mjs";
import { Keys, startJourney, windowMissing } from "./support/journey.mjs";

const fixture = diffFixture(LOCK_LINES);

describe("diff journeys in the real window", { skip: windowMissing() ?? false }, () => {
  let repo;
  let j;
  before(async () => {
    repo = changeRepo();
    j = await startJourney({ recent: [repo.dir] });
    await j.openRecent(repo.name);
    await j.driver.waitFor(() => j.driver.execute("return !!document.querySelector('[data-testid=\"file-tree\"] [data-path]')"), "the change's files");
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  const engine = {
    run: (fn, ...args) => j.driver.execute(`return (${fn}).apply(null, arguments)`, args),
    click: (selector) => j.click(selector),
    press: (...keys) => j.keys(...keys.map((k) => Keys[k] ?? k)),
  };

  for (const [name, journey] of diffJourneys) {
    it(name, () => journey(engine, fixture));
  }
});
