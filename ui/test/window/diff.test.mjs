// The diff journeys in the real window against a repository made with git.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { diffFixture, diffJourneys } from "../journeys/diff.mjs";
import { changeRepo, LOCK_LINES } from "./changeRepo.mjs";
import { Keys, makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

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
    wheel: (selector, deltaY) => windowApp(j).wheel(selector, deltaY),
  };

  for (const [name, journey] of diffJourneys) {
    it(name, () => journey(engine, fixture));
  }
});

describe("a working-tree diff too large for the page, in the real window", { skip: windowMissing() ?? false }, () => {
  let repo;
  let j;
  before(async () => {
    const lines = Array.from({ length: 2000 }, (_, i) => `line ${i} of a generated file that grew too large`);
    repo = makeRepo({ "a.txt": "one\n" }, { "gen.txt": lines.join("\n") + "\n" });
    // A small limit shows what a diff of hundreds of MiB would give.
    j = await startJourney({ recent: [repo.dir], env: { TAVRO_TEST_ANSWER_LIMIT: String(64 * 1024) } });
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  it("shows the refusal, with the answer's size, as the load's error", async () => {
    await j.openRecent(repo.name);
    const text = await j.driver.waitFor(
      () => j.driver.execute("return document.querySelector('[data-testid=\"diff-error\"]')?.textContent ?? null"),
      "the load's error",
    );
    assert.match(text, /the answer of working_tree_diff is too large to show: \d+\.\d KiB, above the limit of 64\.0 KiB/);
    await j.screenshot("diff-answer-too-large");
  });
});
