// The page asks the desktop program's page extension for a full collection of
// its script heap once input pauses, in the real window.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { Keys, makeRepo, startJourney, windowMissing } from "./support/journey.mjs";

const QUIET_MS = 4000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("collections while the window rests", { skip: windowMissing() ?? false }, () => {
  let repo;
  let j;
  before(async () => {
    repo = makeRepo({ "a.ts": "export const a = 1;\n" }, { "a.ts": "export const a = 2;\n" });
    j = await startJourney({ recent: [repo.dir] });
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  // Counts the page's calls, passing each on to the extension's own.
  const counted = () =>
    j.run(() => {
      const own = window.__TAVRO_COLLECT__;
      if (typeof own !== "function") return false;
      window.__collections = 0;
      window.__TAVRO_COLLECT__ = () => {
        window.__collections++;
        own();
      };
      return true;
    });
  const collections = () => j.run(() => window.__collections);

  it("collects once after a click and once after keys, each when input has paused", async () => {
    assert.equal(await counted(), true, "the page extension gives the page its call");
    await j.openRecent(repo.name);
    await j.waitForRows();
    await sleep(QUIET_MS / 2);
    assert.equal(await collections(), 0, "not while the reader may still be acting");
    await sleep(QUIET_MS);
    assert.equal(await collections(), 1);
    await sleep(QUIET_MS);
    assert.equal(await collections(), 1, "not again without input");

    await j.keys("j", "j", Keys.Escape);
    await sleep(QUIET_MS * 1.5);
    assert.equal(await collections(), 2);
  });
});
