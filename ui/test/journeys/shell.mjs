// Journeys through the shell's own parts, written once for every engine.
import assert from "node:assert/strict";
import { waitFor } from "./diff.mjs";
import { inReview, onWelcome, switchRepository } from "./welcome.mjs";

const dialogOpen = (app) => app.run(() => !!document.querySelector('[data-testid="feature-flags"]'));

export const shellJourneys = [
  [
    "Alt+Meta+F opens the feature-flags dialog and closes it again; Escape closes it too",
    async (app) => {
      await waitFor(app, "the title bar", () => document.querySelector('[data-testid="title-bar"]')?.textContent === "Tavro");
      await app.chord("Alt", "Meta", "f");
      const text = await waitFor(app, "the feature-flags dialog", () => document.querySelector('[data-testid="feature-flags"]')?.textContent);
      assert.match(text, /^Feature flagsLocal to this machine\. For testing unreleased features\.No feature flags right now — every surface is shipped\./);
      await app.screenshot?.("feature-flags");
      await app.chord("Alt", "Meta", "f");
      await waitFor(app, "the dialog closed by the shortcut", () => !document.querySelector('[data-testid="feature-flags"]'));
      await app.chord("Alt", "Meta", "f");
      await waitFor(app, "the dialog open again", () => document.querySelector('[data-testid="feature-flags"]'));
      await app.press("Escape");
      await waitFor(app, "the dialog closed by Escape", () => !document.querySelector('[data-testid="feature-flags"]'));
      assert.equal(await dialogOpen(app), false);
    },
  ],
];

export const flagsOverPaletteJourney = [
  "one Escape with the palette and the feature-flags dialog open closes only the flags dialog",
  async (app) => {
    await onWelcome(app);
    // The recent list reorders with every open: take whatever is first now.
    const name = await app.run(() => document.querySelector('[aria-label="Recent repositories"] [data-index="0"] span').textContent);
    await app.press("1");
    await inReview(app, name);
    await app.chord("Control", "k");
    await waitFor(app, "the palette", () => document.querySelector("[cmdk-root]"));
    await app.chord("Alt", "Meta", "f");
    await waitFor(app, "the feature-flags dialog", () => document.querySelector('[data-testid="feature-flags"]'));
    await app.press("Escape");
    await waitFor(app, "the flags dialog closed", () => !document.querySelector('[data-testid="feature-flags"]'));
    await app.run(() => new Promise((r) => setTimeout(() => r(true), 300)));
    assert.equal(await app.run(() => !!document.querySelector("[cmdk-root]")), true, "the palette stays open");
    await app.press("Escape");
    await waitFor(app, "the palette closed", () => !document.querySelector("[cmdk-root]"));
    await switchRepository(app);
  },
];
