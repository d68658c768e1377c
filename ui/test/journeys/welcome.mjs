// Journeys through onboarding and the welcome screen, written once for every
// engine (adapter as in diff.mjs). Each starts where its runner put the app:
// `onboarding` on a first start, the others on the welcome screen. `fixture` holds:
//   recents { names, divider }  the recent list's names in screen order, and the divider's row (or null)
//   open { key, name }          a number key and the repository it opens
//   picked { name }             the repository the folder picker answers
//   refused { text }            the error a refused folder shows
//   claudeMayBeLate             Claude Code's answer may miss onboarding's 1.5 s (a real back end)
//   nvim { pick }               the colorscheme imported from the theme step
import assert from "node:assert/strict";
import { waitFor } from "./diff.mjs";

const TARGET = "data-journey-target";
const SETTINGS_AFTER_ONBOARDING = '{"themeId":"rose-pine","viewMode":"unified","importedThemes":[],"onboardingComplete":true,"vimMotions":true}';

/** Clicks the enabled button of `scope` whose trimmed text is `text`. */
export async function clickButton(app, scope, text) {
  await waitFor(
    app,
    `button "${text}"`,
    (s, t, mark) => {
      document.querySelectorAll(`[${mark}]`).forEach((e) => e.removeAttribute(mark));
      const b = [...document.querySelectorAll(`${s} button`)].find((e) => e.textContent.trim() === t && !e.disabled);
      b?.setAttribute(mark, "");
      return !!b;
    },
    scope,
    text,
    TARGET,
  );
  await app.click(`[${TARGET}]`);
}

export const onWelcome = (app) => waitFor(app, "the welcome screen", () => document.querySelector('[data-screen="welcome"] [data-testid="welcome-screen"]'));

export const inReview = (app, name) =>
  waitFor(app, `${name} in review`, (n) => document.querySelector('[data-screen="review"] [data-testid="repo-button"]')?.textContent.includes(n), name);

/** Back to the welcome screen from the review, as "switch repository" does. */
export async function switchRepository(app) {
  await app.click('[data-testid="repo-button"]');
  await onWelcome(app);
}

const recentNames = (app) =>
  app.run(() => [...document.querySelectorAll('[aria-label="Recent repositories"] button')].map((b) => b.querySelector("span").textContent));

/** The focused element's tag and text. */
const focused = (app) => app.run(() => `${document.activeElement?.tagName} ${document.activeElement?.textContent.trim()}`);
/** The same, once the focus lies inside `scope`. */
const focusedIn = (scope) => {
  const e = document.activeElement;
  return e && e.closest(scope) ? `${e.tagName} ${e.textContent.trim()}` : null;
};
const pause = (app, ms) => app.run((t) => new Promise((r) => setTimeout(() => r(true), t)), ms);
const stepOf = (app) => app.run(() => document.querySelector('[data-testid="onboarding"]')?.dataset.step ?? null);

export const onboardingJourney = [
  "a first start goes through the three onboarding steps to the welcome screen and stores the settings",
  async (app, fx) => {
    await waitFor(app, "the brand step", () => document.querySelector('[data-testid="onboarding"][data-step="brand"]'));
    assert.equal(await app.run(() => document.querySelector("h1").textContent), "Review before you push.");
    await app.screenshot?.("onboarding-brand");
    assert.equal(await focused(app), "BUTTON Continue");
    await app.press("Enter");
    await waitFor(app, "the theme step", () => document.querySelector('[data-step="theme"] [data-theme-id]'));
    assert.equal(await waitFor(app, "the focus on the theme step", focusedIn, '[data-step="theme"]'), "H1 Pick a theme");
    await app.click('[data-theme-id="rose-pine"]');
    await waitFor(
      app,
      "Rosé Pine on the page",
      () =>
        document.documentElement.dataset.theme === "rose-pine" && document.querySelector('[data-theme-id="rose-pine"]').getAttribute("aria-pressed") === "true",
    );
    // Colours fade over 150 ms.
    await app.run(() => new Promise((r) => setTimeout(() => r(true), 300)));
    await app.screenshot?.("onboarding-theme");
    await clickButton(app, '[data-testid="onboarding"]', "Start reviewing");
    // Claude Code is installed on both back ends, with no skill yet. A real
    // one that has not answered within 1.5 s of the start (a machine under
    // load) skips the step, as it should; the fake always answers in time.
    const next = await waitFor(app, "the agent step or the welcome screen", () =>
      document.querySelector('[data-testid="agent-step"] button:not([disabled])')
        ? "agent"
        : document.querySelector('[data-screen="welcome"]')
          ? "welcome"
          : null,
    );
    if (next === "welcome" && fx?.claudeMayBeLate) {
      assert.equal(await app.run(() => localStorage.getItem("tavro:settings:v1")), SETTINGS_AFTER_ONBOARDING);
      return;
    }
    assert.equal(next, "agent");
    assert.equal(await waitFor(app, "the focus on the agent step", focusedIn, '[data-testid="agent-step"]'), "H1 Using Claude Code?");
    const step = await app.run(() => ({
      headline: document.querySelector('[data-testid="agent-step"] h1').textContent,
      buttons: [...document.querySelectorAll('[data-testid="agent-step"] button')].map((b) => b.textContent.trim()),
    }));
    assert.deepEqual(step, { headline: "Using Claude Code?", buttons: ["Connect and install /tavro-review", "Skip"] });
    await app.screenshot?.("onboarding-agent");
    await clickButton(app, '[data-testid="agent-step"]', "Skip");
    await waitFor(app, "the welcome screen", () => document.querySelector('[data-screen="welcome"]'));
    assert.equal(await app.run(() => localStorage.getItem("tavro:settings:v1")), SETTINGS_AFTER_ONBOARDING);
  },
];

export const welcomeJourneys = [
  [
    "lists the recent repositories that need attention first and opens one with its number key",
    async (app, fx) => {
      await onWelcome(app);
      await waitFor(
        app,
        "the recent list",
        (n) => document.querySelectorAll('[aria-label="Recent repositories"] button').length === n,
        fx.recents.names.length,
      );
      assert.deepEqual(await recentNames(app), fx.recents.names);
      const divider = await app.run(() => {
        const d = document.querySelector('[data-testid="recent-divider"]');
        return d ? [...document.querySelectorAll('[aria-label="Recent repositories"] li')].indexOf(d.closest("li")) : null;
      });
      assert.equal(divider, fx.recents.divider);
      await app.screenshot?.("welcome");
      // j moves the active row, wrapping past the end.
      for (let i = 0; i < fx.recents.names.length; i++) await app.press("j");
      assert.equal(
        await app.run(() => document.querySelector('[aria-label="Recent repositories"] button[data-active]').querySelector("span").textContent),
        fx.recents.names[0],
      );
      await app.press(fx.open.key);
      await inReview(app, fx.open.name);
      await switchRepository(app);
    },
  ],
  [
    "Browse opens the folder the picker answers",
    async (app, fx) => {
      await onWelcome(app);
      await clickButton(app, '[data-testid="drop-zone"]', "Browse⌘O");
      await inReview(app, fx.picked.name);
      await switchRepository(app);
    },
  ],
  [
    "the settings open from the welcome screen and lead back to it",
    async (app) => {
      await onWelcome(app);
      await app.click('[data-testid="welcome-screen"] button[aria-label="Settings"]');
      await waitFor(app, "the settings screen", () => document.querySelector('[data-screen="settings"]'));
      await clickButton(app, '[data-screen="settings"]', "Back to review");
      await onWelcome(app);
    },
  ],
];

/** Presses Tab until the focus is on the element `selector` finds (at most 30 times). */
async function tabTo(app, what, selector) {
  await app.run(() => document.activeElement?.blur());
  for (let i = 0; i < 30; i++) {
    await app.press("Tab");
    if (await app.run((s) => document.activeElement === document.querySelector(s), selector)) return;
  }
  throw new Error(`Tab never reached ${what}`);
}

export const focusedEnterJourney = [
  "Enter belongs to the focused control: Settings opens the settings, a row reached by Tab opens that row, Browse asks for a folder",
  async (app, fx) => {
    await onWelcome(app);
    await tabTo(app, "Settings", '[data-testid="welcome-screen"] button[aria-label="Settings"]');
    await app.press("Enter");
    await waitFor(app, "the settings screen", () => document.querySelector('[data-screen="settings"]'));
    await clickButton(app, '[data-screen="settings"]', "Back to review");
    await onWelcome(app);

    const third = `[aria-label="Recent repositories"] [data-index="2"]`;
    await waitFor(app, "the third row", (s) => document.querySelector(s), third);
    await tabTo(app, "the third row", third);
    assert.equal(await app.run((s) => document.querySelector(s).hasAttribute("data-active"), third), true, "the focused row is the active one");
    await app.screenshot?.("welcome-row-focus");
    await app.press("Enter");
    await inReview(app, fx.recents.names[2]);
    await switchRepository(app);

    await tabTo(app, "Browse", '[data-testid="drop-zone"] button');
    await app.press("Enter");
    await inReview(app, fx.picked.name);
    await switchRepository(app);
  },
];

export const narrowHintsJourney = [
  "the key hints hide on a narrow window the window can be made and come back on a wide one",
  async (app) => {
    await onWelcome(app);
    const shown = () => app.run(() => [...document.querySelectorAll("[data-key-hint]")].map((e) => getComputedStyle(e).display !== "none"));
    assert.deepEqual(await shown(), [true, true, true]);
    await app.resize(1000, 700);
    await waitFor(app, "the narrow window", () => window.innerWidth <= 1000);
    assert.deepEqual(await shown(), [false, false, false]);
    await app.resize(1440, 900);
    await waitFor(app, "the wide window", () => window.innerWidth > 1300);
    assert.deepEqual(await shown(), [true, true, true]);
  },
];

export const refusedJourney = [
  "a folder outside any repository shows its error on the welcome screen",
  async (app, fx) => {
    await onWelcome(app);
    await clickButton(app, '[data-testid="drop-zone"]', "Browse⌘O");
    const shown = await waitFor(app, "the open error", () => document.querySelector('[data-testid="welcome-error"]')?.textContent);
    assert.equal(shown, fx.refused.text);
    assert.equal(await app.run(() => document.querySelector("[data-screen]").dataset.screen), "welcome");
    await app.screenshot?.("welcome-open-error");
  },
];

export const nvimTileJourney = [
  "the theme step's Neovim tile imports a colorscheme, selects it and shows it on the tile",
  async (app, fx) => {
    await waitFor(app, "the brand step", () => document.querySelector('[data-testid="onboarding"][data-step="brand"]'));
    await app.press("Enter");
    await app.click('[data-testid="nvim-tile"]');
    await waitFor(app, "the colorschemes", () => document.querySelector('[data-testid="nvim-panel"] [aria-label="Colorschemes"] button'));
    await clickButton(app, '[data-testid="nvim-panel"] [aria-label="Colorschemes"]', fx.nvim.pick);
    await waitFor(app, "the preview", () => document.querySelector('[data-testid="nvim-preview"]'));
    await clickButton(app, '[data-testid="nvim-preview"]', "Continue");
    await waitFor(
      app,
      "the imported theme on the page",
      (id) => document.documentElement.dataset.theme === id && !document.querySelector('[data-testid="nvim-panel"]'),
      `nvim-${fx.nvim.pick}`,
    );
    assert.equal(await app.run(() => document.querySelector('[data-testid="nvim-tile"]').textContent), `${fx.nvim.pick}Your Neovim themenvim`);
    await app.run(() => new Promise((r) => setTimeout(() => r(true), 300)));
    await app.screenshot?.("onboarding-nvim");
  },
];

export const brandUnderFlagsJourney = [
  "Enter under the feature-flags dialog leaves the brand step where it is",
  async (app) => {
    await waitFor(app, "the brand step", () => document.querySelector('[data-testid="onboarding"][data-step="brand"]'));
    await app.chord("Alt", "Meta", "f");
    await waitFor(app, "the feature-flags dialog", () => document.querySelector('[data-testid="feature-flags"]'));
    await app.press("Enter");
    await pause(app, 300);
    assert.equal(await stepOf(app), "brand");
    if (await app.run(() => !!document.querySelector('[data-testid="feature-flags"]'))) await app.press("Escape");
    await waitFor(app, "the dialog closed", () => !document.querySelector('[data-testid="feature-flags"]'));
    assert.equal(await stepOf(app), "brand");
    // With the dialog gone Enter is the step's again.
    await app.press("Enter");
    await waitFor(app, "the theme step", () => document.querySelector('[data-step="theme"]'));
  },
];
