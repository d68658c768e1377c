// A comment being written while the file changes on disk, in the real window
// on a repository the test makes.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { composerJourneys } from "../journeys/composer.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const lines = (n, word) => Array.from({ length: n }, (_, i) => `export const ${word}${i} = ${i};\n`).join("");
const OLD = lines(40, "value");
// Two hunks: lines 4 to 6 rewritten and one added, and line 31 rewritten.
const NEW = OLD.replace("value3 = 3", "value3 = 30")
  .replace("value4 = 4", "value4 = 40")
  .replace("value5 = 5;\n", "value5 = 50;\nexport const extra = 1;\n")
  .replace("value30 = 30", "value30 = 300");
// The agent adds two lines between the hunks.
const EDITED = NEW.replace("value15 = 15;\n", "value15 = 15;\nexport const agentEdit = 1;\nexport const agentEdit2 = 2;\n");

describe("the comment composer in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let app;
  before(async () => {
    repo = makeRepo({ "src/values.ts": OLD, "src/zeta.ts": "export const z = 1;\n" }, { "src/values.ts": NEW, "src/zeta.ts": "export const z = 2;\n" });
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
  });

  for (const [title, journey] of composerJourneys) {
    it(title, async () => {
      await journey(app, fixture());
    });
  }
});
