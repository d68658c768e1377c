// The agent's edits arriving while the reader reads, searches and writes, in
// the real window on a repository the test makes and edits as an agent would.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { reloadJourneys } from "../journeys/reload.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const lines = (n, word) => Array.from({ length: n }, (_, i) => `export const ${word}${i} = ${i};\n`).join("");
const OLD = lines(300, "value");
// Two tall hunks: lines 20 to 60 and 200 to 240 rewritten.
const NEW = OLD.split("\n")
  .map((l, i) => ((i >= 20 && i < 60) || (i >= 200 && i < 240) ? l.replace(" = ", " = 1") : l))
  .join("\n");
const PATH = "src/long.ts";

describe("reloads under the reader in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let app;
  before(async () => {
    // The model lists README.md first; the tree shows the src folder first.
    repo = makeRepo(
      { "README.md": "# r\n", [PATH]: OLD, "src/zeta.ts": "export const z = 1;\n" },
      { "README.md": "# r2\n", [PATH]: NEW, "src/zeta.ts": "export const z = 2;\n" },
    );
    // Small parts: each diff comes lazy and cut, so a reload compares the
    // files' texts as they arrived across parts.
    j = await startJourney({ recent: [repo.dir], env: { TAVRO_TEST_ANSWER_PART: "4096" } });
    app = windowApp(j);
    await j.openRecent(repo.name);
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  const file = () => join(repo.dir, PATH);
  let kept = null;
  const fixture = () => ({
    file: { path: PATH },
    // A line between the hunks, above the last one.
    insertAbove: async () => {
      const text = readFileSync(file(), "utf8").replace("export const value100 = 100;\n", "export const value100 = 100;\nexport const agentInserted = 1;\n");
      writeFileSync(file(), text);
    },
    remove: async () => {
      kept = readFileSync(file(), "utf8");
      repo.git("checkout", "--", PATH);
    },
    restore: async () => writeFileSync(file(), kept),
    renamedTo: "src/longer.ts",
    rename: async (to) => repo.git("mv", PATH, to),
  });

  for (const [title, journey] of reloadJourneys) {
    it(title, async () => {
      await journey(app, fixture());
    });
  }
});
