// The built page in a real browser, without the desktop shell: the fake back
// end runs, themes paint through their variables and diffs are coloured.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { ensureBuilt } from "./support/build.mjs";
import { chromiumMissing, launchBrowser } from "./support/chromium.mjs";
import { ONBOARDED } from "./support/fakeReview.mjs";
import { serveDirectory } from "./support/serve.mjs";

const missing = chromiumMissing();

// GitHub Dark's variables, as a theme card would carry them.
const githubDark = {
  "--bg": "#0d1117",
  "--panel": "#010409",
  "--panel-raised": "#161b22",
  "--border": "rgba(240, 246, 252, 0.10)",
  "--fg": "#e6edf3",
  "--fg-muted": "#848d97",
  "--accent": "#2f81f7",
  "--danger": "#f85149",
  "--add-bg": "rgba(46, 160, 67, 0.15)",
};

// Utility classes the page uses, the property each sets, and the colour it
// must show inside the card.
const colourProbes = [
  { cls: "bg-bg", prop: "background-color", value: "var(--bg)" },
  { cls: "bg-panel", prop: "background-color", value: "var(--panel)" },
  { cls: "bg-panel-raised", prop: "background-color", value: "var(--panel-raised)" },
  { cls: "border-border", prop: "border-top-color", value: "var(--border)" },
  { cls: "text-fg", prop: "color", value: "var(--fg)" },
  { cls: "text-fg-muted", prop: "color", value: "var(--fg-muted)" },
  { cls: "text-accent", prop: "color", value: "var(--accent)" },
  { cls: "bg-add-bg", prop: "background-color", value: "var(--add-bg)" },
  { cls: "bg-danger/15", prop: "background-color", value: "color-mix(in oklab, var(--danger) 15%, transparent)" },
];

/**
 * In the page: a card with the given variables holding one element per probe
 * class, nested a level down, and a reference element styled directly. Answers
 * each probe's computed colour in the card and the one expected.
 */
function themedCardColours({ vars, probes }) {
  const card = document.createElement("div");
  for (const [name, value] of Object.entries(vars)) card.style.setProperty(name, value);
  const inner = card.appendChild(document.createElement("div"));
  document.body.appendChild(card);
  const seen = probes.map(({ cls, prop, value }) => {
    const probe = inner.appendChild(document.createElement("div"));
    probe.className = cls + " border";
    const reference = card.appendChild(document.createElement("div"));
    reference.style.setProperty(prop, value);
    reference.style.borderStyle = "solid";
    return { cls, inCard: getComputedStyle(probe).getPropertyValue(prop), expected: getComputedStyle(reference).getPropertyValue(prop) };
  });
  card.remove();
  return seen;
}

describe("built page in a plain browser", { skip: missing ?? false }, () => {
  let server;
  let browser;
  before(async () => {
    server = await serveDirectory(ensureBuilt());
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function openPage(initScript, arg) {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (err) => errors.push(err.message));
    page.on("console", (msg) => msg.type() === "error" && errors.push(msg.text()));
    if (initScript) await page.addInitScript(initScript, arg);
    server.requests.length = 0;
    await page.goto(server.url);
    return { page, errors };
  }

  const rootVar = (page, name) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
  const requested = (pattern) => server.requests.filter((p) => pattern.test(p));

  const storing = (settings) => [(s) => localStorage.setItem("tavro:settings:v1", s), JSON.stringify({ onboardingComplete: true, ...settings })];

  it("chooses the fake back end, fetches no bridge and no grammar at start", async () => {
    const { page, errors } = await openPage(...storing({}));
    await page.getByRole("option", { name: /tavro/ }).first().waitFor();
    assert.equal(await page.title(), "Tavro");
    assert.equal(requested(/\/assets\/mockIpc-[^/]+\.js$/).length, 1);
    assert.deepEqual(requested(/ipcBridge/), []);
    assert.deepEqual(requested(/\.wasm$|\/assets\/(typescript|json|tokyo-night)-/), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  it("paints the stored theme first and applies a chosen one through the variables", async () => {
    const { page } = await openPage(() => localStorage.setItem("tavro:settings:v1", JSON.stringify({ themeId: "gruvbox-dark" })));
    assert.equal(await rootVar(page, "--bg"), "#1d2021");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "gruvbox-dark");
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(29, 32, 33)");

    // Onboarding's theme step.
    await page.getByRole("button", { name: "Continue" }).click();
    await page.locator('[data-theme-id="github-dark"]').click();
    await page.waitForFunction(() => document.documentElement.dataset.theme === "github-dark");
    assert.equal(await rootVar(page, "--bg"), "#0d1117");
    assert.equal(await rootVar(page, "--add-bg-strong"), "rgba(46, 160, 67, 0.40)");
    assert.equal(await page.evaluate(() => document.documentElement.style.colorScheme), "dark");
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem("tavro:settings:v1"))).themeId, "github-dark");
    await page.close();
  });

  it("an element carrying another theme's variables recolours what lies inside it", async () => {
    const { page } = await openPage(...storing({ themeId: "gruvbox-dark" }));
    await page.getByRole("button", { name: "Browse" }).waitFor();
    const seen = await page.evaluate(themedCardColours, { vars: githubDark, probes: colourProbes });
    for (const probe of seen) assert.equal(probe.inCard, probe.expected, `${probe.cls} inside the card`);
    // Outside the card the stored theme still paints.
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), "rgb(29, 32, 33)");
    const raised = page.getByRole("button", { name: "Browse" });
    assert.equal(await raised.evaluate((el) => getComputedStyle(el).backgroundColor), "rgb(50, 48, 47)");
    await page.close();
  });

  it("colours a file of the change set, the lockfile included", async () => {
    const { page, errors } = await openPage(...storing({}));
    await page.getByRole("option", { name: /^tavro/ }).click();
    await page.locator('[data-testid="file-tree"] [data-path="src/stores/repoStore.ts"]').click();
    const storeFile = page.locator('[data-file="src/stores/repoStore.ts"]');
    await storeFile.locator("[data-code-line] span[class*='tavro-tc']").first().waitFor();
    const colours = await storeFile
      .locator("[data-code-line] span[class*='tavro-tc']")
      .evaluateAll((spans) => new Set(spans.map((s) => getComputedStyle(s).color)).size);
    assert.ok(colours >= 3, `expected several token colours, saw ${colours}`);
    // Another theme, chosen in the palette, colours the same tokens with its own highlighter theme.
    const firstToken = storeFile.locator("[data-code-line]").first().locator("span[class*='tavro-tc']").first();
    const before = await firstToken.evaluate((s) => [s.textContent, getComputedStyle(s).color]);
    await page.keyboard.press("Control+k");
    await page.keyboard.type("Catppuccin");
    await page.locator('[cmdk-item][data-selected="true"]', { hasText: "Catppuccin Mocha" }).waitFor();
    await page.keyboard.press("Enter");
    await page.waitForFunction(([text, colour]) => {
      const span = [...document.querySelectorAll('[data-file="src/stores/repoStore.ts"] [data-code-line] span[class*="tavro-tc"]')].find(
        (s) => s.textContent === text,
      );
      return span && getComputedStyle(span).color !== colour;
    }, before);
    assert.equal(requested(/\/assets\/catppuccin-mocha-[^/]+\.js$/).length, 1);
    assert.equal(requested(/\.wasm$/).length, 1);
    assert.equal(requested(/\/assets\/typescript-[^/]+\.js$/).length, 1);

    await page.locator('[data-path="ui/package-lock.json"]').click();
    await page.getByRole("button", { name: "Render anyway" }).click();
    const lock = page.locator('[data-file="ui/package-lock.json"]');
    await lock.locator("[data-code-line] span[class*='tavro-tc']").first().waitFor();
    assert.equal(requested(/\/assets\/json-[^/]+\.js$/).length, 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
