// The command palette and the shortcuts dialog in the real window, on a
// repository the test makes.
import { after, before, describe, it } from "node:test";
import { paletteJourneys } from "../journeys/palette.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

describe("command palette in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let app;
  before(async () => {
    repo = makeRepo(
      { "src/app/main.ts": "export const a = 1;\n", "docs/update-notes/readme.md": "# Notes\n", "src/upd.ts": "export const u = 1;\n" },
      { "src/app/main.ts": "export const a = 2;\n", "docs/update-notes/readme.md": "# Notes\n\nMore.\n", "src/upd.ts": "export const u = 2;\n" },
    );
    j = await startJourney({ recent: [repo.dir] });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.pickFile("src/app/main.ts");
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  for (const [title, journey] of paletteJourneys) {
    it(title, async () => {
      await journey(app, { other: { path: "src/upd.ts" } });
    });
  }
});
