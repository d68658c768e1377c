// Palette filtering in headless Chromium against the fake back end with
// 5,000 changed files: each key press of a search to the list painted.
import os from "node:os";
import { startBrowserBench } from "./browserBench.mjs";
import { FILE_COUNT, QUERY, installPaletteProbe, paletteReport, scriptReport } from "./paletteProbe.mjs";

const RUNS = Number(process.env.TAVRO_BENCH_RUNS || 5);
const { server, browser, close } = await startBrowserBench();
const times = [];
let script;
try {
  const page = await browser.context.newPage();
  await page.addInitScript((extraFiles) => {
    localStorage.clear();
    localStorage.setItem("tavro:settings:v1", JSON.stringify({ onboardingComplete: true }));
    window.__TAVRO_FAKE__ = { extraFiles, instant: true };
  }, FILE_COUNT);
  await page.goto(server.url);
  await page.getByRole("option", { name: /^tavro/ }).click({ noWaitAfter: true, timeout: 120000 });
  await page.locator('[data-testid="file-tree"] [data-path]').first().waitFor({ timeout: 120000 });
  await page.waitForTimeout(1000);
  await page.evaluate(installPaletteProbe);
  for (let run = 0; run < RUNS; run++) {
    await page.keyboard.press("Control+k");
    await page.locator("#command-palette-input").waitFor();
    await page.waitForTimeout(300);
    for (const key of QUERY) {
      await page.keyboard.press(key);
      await page.waitForTimeout(120);
    }
    await page.keyboard.press("Escape");
    await page.locator("[cmdk-root]").waitFor({ state: "detached" });
  }
  times.push(...(await page.evaluate(() => window.__paletteTimes)));
  script = await page.evaluate(() => window.__paletteScript);
} finally {
  await close();
}
console.log(paletteReport("Chromium", times) + scriptReport(script) + ` (load ${os.loadavg()[0].toFixed(2)})`);
