// The settings screen in the real window against the real back end: themes,
// and a Neovim import through a fake `nvim` first on PATH.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { settingsJourneys } from "../journeys/settings.mjs";
import { fakeTools } from "./support/fakeTools.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

describe("settings in the window", { skip: windowMissing() ?? false }, () => {
  let j, repo, tools, app;
  before(async () => {
    repo = makeRepo({ "src/a.ts": "export const a = 1;\n" }, { "src/a.ts": "export const a = 2;\n" });
    tools = fakeTools({ schemes: ["habamax", "kanagawa"] });
    j = await startJourney({ recent: [repo.dir], env: tools.env });
    app = windowApp(j);
    await j.openRecent(repo.name);
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
    tools?.remove();
  });

  const fixture = { nvim: { version: "NVIM v0.10.3", schemes: ["habamax", "kanagawa"], pick: "kanagawa" } };
  for (const [title, journey] of settingsJourneys) {
    it(title, async () => {
      await journey(app, fixture);
    });
  }

  it("asked Neovim for its version, its schemes and the one scheme imported", () => {
    const runs = tools.runs(j.home, "nvim");
    assert.ok(runs.includes("--version"));
    assert.ok(runs.some((r) => r.startsWith("--headless") && r.includes("getcompletion")));
    assert.deepEqual(
      runs.filter((r) => r.includes("+colorscheme")).map((r) => r.split(" ")[1]),
      ["+colorscheme"],
    );
    assert.ok(runs.some((r) => r.includes("+colorscheme kanagawa")));
  });
});
