// Journeys through the settings screen, written once for every engine
// (adapters: see diff.mjs). A review is open when they start, and each ends
// back on it. `fixture` holds:
//   nvim { version, schemes, pick }   what Neovim reports, and the scheme imported
import assert from "node:assert/strict";
import { waitFor } from "./diff.mjs";

/** Tags the first element under `scope` whose own text is `text`, so a real click can find it. */
export async function clickText(app, text, scope = "body", tag = "button, a, [role=switch]") {
  await waitFor(
    app,
    `"${text}" to click`,
    (s, t, tags) => {
      for (const e of document.querySelectorAll("[data-journey-target]")) e.removeAttribute("data-journey-target");
      const el = [...document.querySelectorAll(`${s} :is(${tags})`)].find((e) => e.textContent.trim() === t && !e.disabled);
      el?.setAttribute("data-journey-target", "");
      return !!el;
    },
    scope,
    text,
    tag,
  );
  await app.click("[data-journey-target]");
}

/**
 * Opens Settings from the review header. A script's click: WebDriver's
 * element click is refused over the header, the window's drag area.
 */
export async function openSettings(app) {
  await app.run(() => document.querySelector('header [aria-label^="Settings"]').click());
  await waitFor(app, "the settings screen", () => document.querySelector('[data-testid="settings-screen"]'));
}

export async function backToReview(app) {
  await app.run(() => [...document.querySelectorAll('[data-testid="settings-screen"] header button')].find((b) => b.textContent === "Back to review").click());
  await waitFor(
    app,
    "the review screen",
    () => !document.querySelector('[data-testid="settings-screen"]') && document.querySelector('[data-testid="file-tree"]'),
  );
}

/** Brings `selector` into view and lets two frames paint before the screenshot. */
export async function shot(app, name, selector) {
  if (!app.screenshot) return;
  await app.run(async (sel) => {
    document.querySelector(sel)?.scrollIntoView({ block: "center" });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;
  }, selector);
  await app.screenshot(name);
}

const footer = (app) => app.run(() => document.querySelector('[data-testid="settings-screen"] footer').textContent);
const pressedTheme = (app) =>
  app.run(() => [...document.querySelectorAll("[data-theme-id]")].filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.dataset.themeId));

async function pickTheme(app, id, name) {
  await app.click(`[data-theme-id="${id}"]`);
  await waitFor(app, `${id} applied`, (i) => document.documentElement.dataset.theme === i, id);
  assert.deepEqual(await pressedTheme(app), [id]);
  assert.equal(await footer(app), `Tavro v0.14.0 · ${name}`);
}

export const settingsJourneys = [
  [
    "Settings shows its four sections; a theme card applies its theme; the switch turns vim motions off and on; Back returns",
    async (app) => {
      await openSettings(app);
      const sections = await app.run(() => [...document.querySelectorAll('[data-testid="settings-screen"] h2')].map((h) => h.textContent));
      assert.deepEqual(sections, ["Theme", "Agents", "Vim motions", "Updates"]);
      const builtin = await app.run(() => [...document.querySelectorAll("[data-theme-id]")].map((b) => b.textContent));
      assert.deepEqual(builtin.slice(0, 5), ["Tokyo Night", "Catppuccin Mocha", "Rosé Pine", "GitHub Dark", "Gruvbox Dark"]);
      assert.equal(await footer(app), "Tavro v0.14.0 · Tokyo Night");
      await pickTheme(app, "gruvbox-dark", "Gruvbox Dark");
      await shot(app, "settings", "[data-theme-id]");

      const vim = () =>
        app.run(() => [
          document.querySelector('[role="switch"][aria-label="Vim motions"]').getAttribute("aria-checked"),
          JSON.parse(localStorage.getItem("tavro:settings:v1") ?? "{}").vimMotions,
        ]);
      assert.equal((await vim())[0], "true");
      await app.click('[role="switch"][aria-label="Vim motions"]');
      await waitFor(app, "vim motions off", () => document.querySelector('[role="switch"]').getAttribute("aria-checked") === "false");
      assert.deepEqual(await vim(), ["false", false]);
      await app.click('[role="switch"][aria-label="Vim motions"]');
      await waitFor(app, "vim motions on", () => document.querySelector('[role="switch"]').getAttribute("aria-checked") === "true");
      assert.deepEqual(await vim(), ["true", true]);

      await pickTheme(app, "tokyo-night", "Tokyo Night");
      await backToReview(app);
    },
  ],
  [
    "Import from Neovim previews a scheme in its colours; Continue adds the theme and selects it",
    async (app, fx) => {
      await openSettings(app);
      await app.click('[data-testid="import-tile"]');
      const dialog = await waitFor(app, "the importer's schemes", () => {
        const d = document.querySelector('[role="dialog"]');
        const version = d?.querySelector('[data-testid="nvim-version"]');
        return (
          version && {
            title: d.querySelector("h2").textContent,
            description: d.querySelector("p").textContent,
            version: version.textContent,
            chips: [...d.querySelectorAll('[aria-label="Colorschemes"] button')].map((b) => b.textContent),
          }
        );
      });
      assert.deepEqual(dialog, {
        title: "Import from Neovim",
        description: "Pick a colorscheme to preview it, then create a Tavro theme from it.",
        version: `${fx.nvim.version} · ${fx.nvim.schemes.length} colorschemes`,
        chips: fx.nvim.schemes,
      });
      await clickText(app, fx.nvim.pick, '[aria-label="Colorschemes"]');
      const badge = await waitFor(app, "the preview", () => document.querySelector('[data-testid="nvim-preview"] .font-mono')?.textContent);
      assert.equal(badge, `nvim · ${fx.nvim.pick}`);
      // The sample hunk takes the imported theme's syntax colours once the highlighter has them.
      await waitFor(app, "coloured preview", () => {
        const colours = new Set(
          [...document.querySelectorAll("[data-preview-line] [data-code] span")]
            .filter((s) => s.className.includes("tavro-tc") || s.style.color)
            .map((s) => getComputedStyle(s).color),
        );
        return colours.size >= 2;
      });
      await shot(app, "settings-import", '[data-testid="nvim-preview"]');
      await clickText(app, "Continue", '[role="dialog"]');
      const id = `nvim-${fx.nvim.pick}`;
      await waitFor(
        app,
        "the dialog closed and the theme applied",
        (i) => !document.querySelector('[role="dialog"]') && document.documentElement.dataset.theme === i,
        id,
      );
      assert.deepEqual(await pressedTheme(app), [id]);
      const card = await app.run((i) => document.querySelector(`[data-theme-id="${i}"]`).textContent, id);
      assert.equal(card, `${fx.nvim.pick}nvim`);
      assert.equal(await footer(app), `Tavro v0.14.0 · ${fx.nvim.pick}`);
      const stored = await app.run(() => JSON.parse(localStorage.getItem("tavro:settings:v1")));
      assert.equal(stored.themeId, id);
      assert.deepEqual(
        stored.importedThemes.map((t) => t.name),
        [fx.nvim.pick],
      );
      await pickTheme(app, "tokyo-night", "Tokyo Night");
      await backToReview(app);
    },
  ],
];

const updateLine = (app) => app.run(() => document.querySelector('[data-testid="update-line"]')?.textContent ?? null);
const updateButton = (app) => app.run(() => document.querySelector('[data-testid="update-card"] button')?.textContent ?? null);

async function expectUpdate(app, line, button) {
  await waitFor(
    app,
    `the update card reading "${line}"`,
    (l, b) => {
      const card = document.querySelector('[data-testid="update-card"]');
      return (
        card?.querySelector('[data-testid="update-line"]').textContent === l &&
        card.querySelector("button").textContent === b &&
        !card.querySelector("button").disabled
      );
    },
    line,
    button,
  );
}

/**
 * The update card from "Check for updates" on. `want` holds the line and
 * button after the check, and for an update found, `download` with the
 * line and button once the download has ended.
 */
export async function updateJourney(app, want, name) {
  await openSettings(app);
  // The shell's launch check may have run by now (it waits for an idle
  // moment): what it found stands, and its failure is silent.
  await waitFor(app, "no check running", () => !document.querySelector('[data-testid="update-card"] button')?.disabled);
  assert.ok(["Tavro v0.14.0", want.line].includes(await updateLine(app)), `the card before a check reads ${await updateLine(app)}`);
  if ((await updateButton(app)) === "Check for updates") await clickText(app, "Check for updates", '[data-testid="update-card"]');
  await expectUpdate(app, want.line, want.button);
  if (want.download) {
    await clickText(app, want.button, '[data-testid="update-card"]');
    if (want.download.progress) {
      await waitFor(
        app,
        "the download's progress",
        () =>
          /^Downloading v.* · \d+%$/.test(document.querySelector('[data-testid="update-line"]').textContent) &&
          document.querySelector('[data-testid="update-card"] [role="progressbar"]'),
      );
    }
    await expectUpdate(app, want.download.line, want.download.button);
  }
  if (name) await shot(app, name, '[data-testid="update-card"]');
  await backToReview(app);
}
