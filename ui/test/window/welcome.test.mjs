// Onboarding, the welcome screen and the shell in the real window, against
// the real back end: repositories made with git, a HOME of the test's own,
// fake `claude` and `nvim` on PATH, and the folder picker answered through
// TAVRO_TEST_DIALOG_OPEN.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { flagsOverPaletteJourney, shellJourneys } from "../journeys/shell.mjs";
import { waitFor } from "../journeys/diff.mjs";
import {
  brandUnderFlagsJourney,
  focusedEnterJourney,
  narrowHintsJourney,
  nvimTileJourney,
  onboardingJourney,
  onWelcome,
  refusedJourney,
  switchRepository,
  welcomeJourneys,
} from "../journeys/welcome.mjs";
import { fakeTools } from "./support/fakeTools.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const skip = windowMissing() ?? false;

describe("first start in the window", { skip }, () => {
  let claude;
  let home;
  before(() => {
    claude = fakeTools({ tools: ["claude"] });
    home = mkdtempSync(join(tmpdir(), "tavro-journey-"));
  });
  after(() => {
    claude?.remove();
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  it(onboardingJourney[0], async () => {
    const j = await startJourney({ settings: null, env: claude.env, home });
    try {
      await onboardingJourney[1](windowApp(j), { claudeMayBeLate: true });
    } finally {
      await j.close();
    }
  });

  it("starts again on the welcome screen in the stored theme from its first paint", async () => {
    const j = await startJourney({ settings: null, env: claude.env, home });
    try {
      // Read as soon as the page has loaded, before anything could apply a theme late.
      const first = await j.driver.execute("return [document.documentElement.dataset.theme, getComputedStyle(document.body).backgroundColor]");
      assert.deepEqual(first, ["rose-pine", "rgb(25, 23, 36)"]);
      await j.driver.waitFor(() => j.driver.execute("return !!document.querySelector('[data-screen=\"welcome\"]')"), "the welcome screen");
      await j.screenshot("welcome-empty-rose-pine");
    } finally {
      await j.close();
    }
  });
});

describe("the brand step under the flags dialog in the window", { skip }, () => {
  it(brandUnderFlagsJourney[0], async () => {
    const j = await startJourney({ settings: null });
    try {
      await brandUnderFlagsJourney[1](windowApp(j));
    } finally {
      await j.close();
    }
  });
});

describe("a first start that imports a Neovim theme in the window", { skip }, () => {
  let tools;
  let j;
  before(async () => {
    tools = fakeTools({ tools: ["nvim"], schemes: ["habamax", "kanagawa"] });
    j = await startJourney({ settings: null, env: tools.env });
  });
  after(async () => {
    await j?.close();
    tools?.remove();
  });

  it(nvimTileJourney[0], async () => {
    await nvimTileJourney[1](windowApp(j), { nvim: { pick: "kanagawa" } });
  });
});

describe("welcome screen in the window", { skip }, () => {
  let j;
  let dirty;
  let clean;
  let older;
  let fixture;
  before(async () => {
    dirty = makeRepo({ "a.txt": "one\n" }, { "a.txt": "two\n" });
    clean = makeRepo({ "b.txt": "one\n" });
    older = makeRepo({ "c.txt": "one\n" });
    fixture = {
      // Stored newest first: the clean ones; the dirty one needs attention and goes first.
      recents: { names: [dirty.name, clean.name, older.name], divider: 1 },
      open: { key: "2", name: clean.name },
      picked: { name: dirty.name },
    };
    j = await startJourney({ recent: [clean.dir, older.dir, dirty.dir], env: { TAVRO_TEST_DIALOG_OPEN: dirty.dir } });
  });
  after(async () => {
    await j?.close();
    dirty?.remove();
    clean?.remove();
    older?.remove();
  });

  for (const [title, journey] of [...welcomeJourneys, focusedEnterJourney, narrowHintsJourney, ...shellJourneys, flagsOverPaletteJourney]) {
    it(title, async () => {
      await journey(windowApp(j), fixture);
    });
  }

  it("folders of one name dropped together each keep their own path", async () => {
    const app = windowApp(j);
    await onWelcome(app);
    const paths = await j.run(() => {
      const dirs = ["/work/one/app", "/work/two/app/", "/work/lib"];
      window.__TAVRO_IPC__.noteDroppedPaths(dirs);
      const data = new DataTransfer();
      for (const name of ["app", "lib", "app"]) data.items.add(new File([], name));
      let seen = null;
      const target = document.createElement("div");
      document.body.append(target);
      target.addEventListener("drop", (event) => {
        event.preventDefault();
        seen = [...event.dataTransfer.files].map((f) => f.path ?? null);
      });
      target.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
      target.remove();
      return seen;
    });
    assert.deepEqual(paths, ["/work/one/app", "/work/lib", "/work/two/app/"]);
  });

  it("a folder dropped on the window opens, its path handed over by the shell", async () => {
    // WebDriver cannot drag from outside the window: the shell's part (the
    // paths of the drag's URI list) is called as GTK would have it called,
    // then the page sees a drop of a file of that name.
    const app = windowApp(j);
    await onWelcome(app);
    await j.run(
      (dir, name) => {
        window.__TAVRO_IPC__.noteDroppedPaths([dir]);
        const data = new DataTransfer();
        data.items.add(new File([], name));
        const zone = document.querySelector('[data-testid="drop-zone"]');
        zone.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: data }));
        zone.dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: data }));
      },
      clean.dir,
      clean.name,
    );
    await waitFor(
      app,
      "the dropped repository in review",
      (n) => document.querySelector('[data-screen="review"] [data-testid="repo-button"]')?.textContent.includes(n),
      clean.name,
    );
    await switchRepository(app);
  });
});

describe("a refused folder in the window", { skip }, () => {
  let j;
  let outside;
  before(async () => {
    outside = mkdtempSync(join(tmpdir(), "tavro-not-a-repo-"));
    j = await startJourney({ env: { TAVRO_TEST_DIALOG_OPEN: outside } });
  });
  after(async () => {
    await j?.close();
    if (outside) rmSync(outside, { recursive: true, force: true });
  });

  it(refusedJourney[0], async () => {
    await refusedJourney[1](windowApp(j), { refused: { text: `Could not open ${outside}: not a git repository` } });
  });
});
