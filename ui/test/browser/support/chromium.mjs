// Debian's Chromium driven by playwright-core; never a downloaded browser.
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const executablePath = process.env.TAVRO_CHROMIUM ?? "/usr/bin/chromium";

export function chromiumMissing() {
  return existsSync(executablePath) ? null : `${executablePath} is missing (apt-get install chromium)`;
}

/** A fresh headless browser context with its own profile folder; `close` removes it all. */
export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), "tavro-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: false,
    viewport: { width: 1440, height: 900 },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
