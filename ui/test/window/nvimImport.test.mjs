// Neovim imports in the real window against the real back end, with a fake
// `nvim` first on PATH: one that takes 3 s for a scheme, and one whose
// colours change between two imports of the same name.
import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { waitFor } from "../journeys/diff.mjs";
import { backToReview, clickText, openSettings } from "../journeys/settings.mjs";
import { clickButton } from "../journeys/welcome.mjs";
import { nvimDump } from "./support/fakeTools.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const skip = windowMissing() ?? false;

/** A fake nvim: "slow" answers after 3 s; "kanagawa" draws keywords in the colour $HOME/keyword holds. */
function fakeNvim() {
  const dir = mkdtempSync(join(tmpdir(), "tavro-fake-nvim-"));
  const dump = nvimDump("kanagawa").replace(String(0x957fb8), "KEYWORD");
  writeFileSync(
    join(dir, "nvim"),
    `#!/bin/sh
[ "$1" = --version ] && { printf 'NVIM v0.10.3\\n'; exit 0; }
case "$*" in
  *"getcompletion"*) printf 'kanagawa\\nslow\\n' ;;
  *"+colorscheme slow"*) sleep 3; printf '%s' '${nvimDump("slow")}' ;;
  *"+colorscheme kanagawa"*) printf '%s' '${dump}' | sed "s/KEYWORD/$(cat "$HOME/keyword")/" ;;
esac
`,
  );
  chmodSync(join(dir, "nvim"), 0o755);
  return { env: { PATH: `${dir}:${process.env.PATH}` }, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

const rgb = (n) => `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;

describe("a slow Neovim import in the window", { skip }, () => {
  let nvim, j;
  before(async () => {
    nvim = fakeNvim();
    j = await startJourney({ settings: null, env: nvim.env });
  });
  after(async () => {
    await j?.close();
    nvim?.remove();
  });

  it("leaves the window answering: a theme card clicked during the import applies at once", async () => {
    const app = windowApp(j);
    await waitFor(app, "the brand step", () => document.querySelector('[data-testid="onboarding"][data-step="brand"]'));
    await app.press("Enter");
    await app.click('[data-testid="nvim-tile"]');
    await clickButton(app, '[data-testid="nvim-panel"] [aria-label="Colorschemes"]', "slow");
    await waitFor(app, "the import running", () => document.querySelector('[data-testid="nvim-panel"]')?.textContent.includes("Importing slow…"));
    const clicked = Date.now();
    await app.click('[data-theme-id="rose-pine"]');
    const applied = await waitFor(app, "Rosé Pine applied", () => document.documentElement.dataset.theme === "rose-pine" && Date.now());
    // Well under the 3 s the import takes, and the import is still running.
    assert.ok(applied - clicked < 1000, `the click took ${applied - clicked} ms`);
    assert.ok(await app.run(() => document.querySelector('[data-testid="nvim-panel"]').textContent.includes("Importing slow…")));
    await waitFor(app, "the slow preview", () => document.querySelector('[data-testid="nvim-preview"]'));
  });
});

describe("importing one Neovim scheme twice in the window", { skip }, () => {
  let nvim, repo, j;
  before(async () => {
    nvim = fakeNvim();
    repo = makeRepo({ "src/a.ts": "export const a = 1;\n" }, { "src/a.ts": "export const a = 2;\n" });
    j = await startJourney({ recent: [repo.dir], env: nvim.env, setup: (home) => writeFileSync(join(home, "keyword"), String(0x957fb8)) });
    await j.openRecent(repo.name);
    await j.waitForRows();
  });
  after(async () => {
    await j?.close();
    repo?.remove();
    nvim?.remove();
  });

  /** Imports kanagawa from the settings and goes back to the review; answers the keyword colour of the diff. */
  async function importKanagawa(app) {
    await openSettings(app);
    await app.click('[data-testid="import-tile"]');
    await clickText(app, "kanagawa", '[aria-label="Colorschemes"]');
    await waitFor(app, "the preview", () => document.querySelector('[data-testid="nvim-preview"]'));
    await clickText(app, "Continue", '[role="dialog"]');
    await waitFor(app, "the theme applied", () => !document.querySelector('[role="dialog"]') && document.documentElement.dataset.theme === "nvim-kanagawa");
    await backToReview(app);
    return (colour) =>
      waitFor(
        app,
        `"export" drawn in ${colour}`,
        (c) =>
          [...document.querySelectorAll("[data-code-line] [data-code] span")].some((s) => /\bexport\b/.test(s.textContent) && getComputedStyle(s).color === c),
        colour,
      );
  }

  it("the second import's colours show without a restart", async () => {
    const app = windowApp(j);
    await (
      await importKanagawa(app)
    )(rgb(0x957fb8));
    writeFileSync(join(j.home, "keyword"), String(0xff5555));
    await (
      await importKanagawa(app)
    )(rgb(0xff5555));
  });
});
