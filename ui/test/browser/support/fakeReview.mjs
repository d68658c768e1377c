// The built page in Chromium against the fake back end, its first repository
// open: where the shared journeys run.
import { ensureBuilt } from "./build.mjs";
import { launchBrowser, pageApp } from "./chromium.mjs";
import { serveDirectory } from "./serve.mjs";

/** Settings of a reader who finished onboarding, so the welcome screen comes first. */
export const ONBOARDED = { "tavro:settings:v1": JSON.stringify({ onboardingComplete: true }) };

/**
 * Opens the fake back end's first repository with `fake` as its options
 * (`window.__TAVRO_FAKE__`) and local storage holding only `storage`. { page, app, errors, close }:
 * `app` is the journeys' engine adapter, `errors` collects the page's errors.
 */
export async function openFakeReview(fake = {}, storage = ONBOARDED) {
  const server = await serveDirectory(ensureBuilt());
  const browser = await launchBrowser();
  const close = async () => {
    await browser.close();
    await server.close();
  };
  try {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (err) => errors.push(err.message));
    await page.addInitScript(([options, stored]) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
      window.__TAVRO_FAKE__ = options;
    }, [fake, storage]);
    await page.goto(server.url);
    await page.getByRole("button", { name: /^tavro/ }).click();
    await page.locator('[data-testid="file-tree"] [data-path]').first().waitFor();
    return { page, app: pageApp(page), errors, close };
  } catch (err) {
    await close();
    throw err;
  }
}
