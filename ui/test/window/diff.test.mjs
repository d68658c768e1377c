// The diff journeys in the real window against a repository made with git.
import { after, before, describe, it } from "node:test";
import { diffJourneys } from "../journeys/diff.mjs";
import { changeRepo, LOCK_LINES } from "./changeRepo.mjs";
import { Keys, startJourney, windowMissing } from "./support/journey.mjs";

const fixture = {
  modified: { path: "src/stores/repoStore.ts", hunks: 2 },
  added: "src/review/inbox.rs",
  deleted: "src/legacy/poller.py",
  image: { path: "docs/screenshot.png", name: "screenshot.png" },
  binary: { path: "assets/fonts/Inter.woff2" },
  renamed: { path: "src/util/strings.ts", oldPath: "src/lib/strings.ts" },
  lockfile: { path: "ui/package-lock.json", lines: LOCK_LINES },
};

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
