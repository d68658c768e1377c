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
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** The engine adapter the shared journeys (test/journeys/) drive a page through. */
export function pageApp(page) {
  const box = async (selector) => {
    const b = await page.locator(selector).first().boundingBox();
    if (!b) throw new Error(`${selector} is not drawn`);
    return b;
  };
  return {
    run: (fn, ...args) => page.evaluate(([source, list]) => (0, eval)(`(${source})`)(...list), [fn.toString(), args]),
    click: (selector) => page.click(selector),
    press: async (...keys) => {
      for (const key of keys) await page.keyboard.press(key);
    },
    chord: (...keys) => page.keyboard.press(keys.join("+")),
    type: (text) => page.keyboard.type(text),
    resize: (width, height) => page.setViewportSize({ width, height }),
    hover: (selector) => page.hover(selector),
    async wheel(selector, deltaY) {
      const b = await box(selector);
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      await page.mouse.wheel(0, deltaY);
    },
    async drag(from, to) {
      const [a, b] = [await box(from), await box(to)];
      await page.mouse.move(a.x + 2, a.y + a.height / 2);
      await page.mouse.down();
      await page.mouse.move(b.x + Math.min(b.width, 40), b.y + b.height / 2, { steps: 5 });
      await page.mouse.up();
    },
  };
}
