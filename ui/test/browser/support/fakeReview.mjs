// The built page in Chromium against the fake back end: where the shared
// journeys run.
import { ensureBuilt } from "./build.mjs";
import { launchBrowser, pageApp } from "./chromium.mjs";
import { serveDirectory } from "./serve.mjs";

/** Settings of a reader who finished onboarding, so the welcome screen comes first. */
export const ONBOARDED = { "tavro:settings:v1": JSON.stringify({ onboardingComplete: true }) };

/**
 * Opens the page with `fake` as the fake back end's options
 * (`window.__TAVRO_FAKE__`) and local storage holding only `storage`, and
 * waits for the title bar. { page, app, errors, close }: `app` is the
 * journeys' engine adapter, `errors` collects the page's errors.
 */
export async function openFakePage(fake = {}, storage = ONBOARDED) {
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
    await page.addInitScript(
      ([options, stored]) => {
        window.__TAVRO_FAKE__ = options;
        // Only on the first load: a reload keeps what the page stored.
        if (sessionStorage.getItem("tavro-test-seeded")) return;
        sessionStorage.setItem("tavro-test-seeded", "1");
        localStorage.clear();
        for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
      },
      [fake, storage],
    );
    await page.goto(server.url);
    await page.locator('[data-testid="title-bar"]').waitFor();
    return { page, app: pageApp(page), errors, close };
  } catch (err) {
    await close();
    throw err;
  }
}

/** The page as `openFakePage` opens it, with the fake back end's first repository open. */
export async function openFakeReview(fake = {}, storage = ONBOARDED) {
  const opened = await openFakePage(fake, storage);
  try {
    await opened.page.getByRole("option", { name: /^tavro/ }).click();
    await opened.page.locator('[data-testid="file-tree"] [data-path]').first().waitFor();
    // The first file is drawn a moment after the list.
    await opened.page.locator('[data-testid="file-header"]').waitFor();
    return opened;
  } catch (err) {
    await opened.close();
    throw err;
  }
}
