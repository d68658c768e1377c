// A comment being written while the file changes on disk, in the real window
// on a repository the test makes.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { composerJourneys } from "../journeys/composer.mjs";
import { startJourney, windowMissing } from "./support/journey.mjs";
import { makeValuesRepo, NEW } from "./support/valuesRepo.mjs";
import { windowApp } from "./support/windowApp.mjs";

// The agent adds two lines between the hunks.
const EDITED = NEW.replace("value15 = 15;\n", "value15 = 15;\nexport const agentEdit = 1;\nexport const agentEdit2 = 2;\n");

describe("the comment composer in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let app;
  before(async () => {
    repo = makeValuesRepo();
    j = await startJourney({ recent: [repo.dir] });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.pickFile("src/values.ts");
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  const fixture = () => ({
    file: { path: "src/values.ts" },
    other: "src/zeta.ts",
    changeText: "agentEdit2",
    change: async () => writeFileSync(join(repo.dir, "src/values.ts"), EDITED),
    revert: async () => writeFileSync(join(repo.dir, "src/values.ts"), EDITED.replace("value30 = 300", "value30 = 30")),
  });

  for (const [title, journey] of composerJourneys) {
    it(title, async () => {
      await journey(app, fixture());
    });
  }
});
