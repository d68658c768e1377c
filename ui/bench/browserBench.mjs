// The built page served to headless Chromium, for the benchmarks: exits with
// the reason when Chromium is missing.
import { ensureBuilt } from "../test/browser/support/build.mjs";
import { chromiumMissing, launchBrowser } from "../test/browser/support/chromium.mjs";
import { serveDirectory } from "../test/browser/support/serve.mjs";

/** { server, browser, close() } */
export async function startBrowserBench() {
  const missing = chromiumMissing();
  if (missing) {
    console.error(missing);
    process.exit(1);
  }
  const server = await serveDirectory(ensureBuilt());
  const browser = await launchBrowser();
  return {
    server,
    browser,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
