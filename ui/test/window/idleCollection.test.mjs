// The page asks the desktop program's page extension for a full collection of
// its script heap once input pauses, or a new diff has landed, in the real window.
// The extension is code loaded by name from the app's data folder: where a
// folder on the way is open to others, the program runs without it.
import assert from "node:assert/strict";
import { chmodSync, writeFileSync } from "node:fs";
import { join } from "node:path";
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

  it("collects after a diff the agent's edit reloaded, with nobody at the window", async () => {
    const before = await collections();
    writeFileSync(join(repo.dir, "a.ts"), "export const a = 3;\n");
    await j.driver.waitFor(() => j.run(() => document.body.innerText.includes("a = 3")), "the reloaded diff", 20000);
    await sleep(QUIET_MS * 1.5);
    assert.equal(await collections(), before + 1);
  });
});

describe("the page extension where others may write", { skip: windowMissing() ?? false }, () => {
  it("is not loaded when the app's data folder is writable by others; the page works without it", async () => {
    const repo = makeRepo({ "a.ts": "export const a = 1;\n" }, { "a.ts": "export const a = 2;\n" });
    const j = await startJourney({ recent: [repo.dir], setup: (home) => chmodSync(join(home, "data", "dev.tavro.app"), 0o777) });
    try {
      assert.equal(await j.run(() => typeof window.__TAVRO_COLLECT__), "undefined");
      await j.openRecent(repo.name);
      await j.waitForRows();
      await sleep(QUIET_MS * 1.5);
      assert.ok(await j.run(() => document.body.innerText.includes("a = 2")), "the diff is shown");
      await j.screenshot("page-extension-refused");
    } finally {
      await j.close();
      repo.remove();
    }
  });
});
