// Diff view figures in headless Chromium: a click to the file's first rows,
// the longest main-thread task, and frame intervals while scrolling the demo
// lockfile (5,048 lines, drawn with "Render anyway") 40 px a frame.
import os from "node:os";
import { startBrowserBench } from "./browserBench.mjs";
import { frameReport, measureFrames, percentile } from "./scrollFrames.mjs";

const RUNS = 3;
const { server, browser, close } = await startBrowserBench();
const clicks = [];
const longest = [];
const frames = { idle: [], scrolling: [] };
try {
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      localStorage.clear();
      window.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longTasks.push(e.duration);
      }).observe({ type: "longtask", buffered: true });
    });
    await page.goto(server.url);
    await page.getByRole("button", { name: /^tavro/ }).click();
    await page.locator("[data-diff-row]").first().waitFor();
    // Click to first rows, for a small file and for the lockfile once asked for.
    const timeToRows = (click, selector) =>
      page.evaluate(
        ([click, selector]) =>
          new Promise((resolve) => {
            const start = performance.now();
            const observer = new MutationObserver(() => {
              if (document.querySelector(selector)) {
                observer.disconnect();
                resolve(performance.now() - start);
              }
            });
            observer.observe(document.body, { subtree: true, childList: true });
            document.querySelector(click).click();
          }),
        [click, selector],
      );
    clicks.push(await timeToRows('[data-path="src/review/inbox.rs"]', '[data-file="src/review/inbox.rs"] [data-diff-row]'));
    await page.locator('[data-path="ui/package-lock.json"]').click();
    await page.locator('[data-testid="large-file-banner"]').waitFor();
    clicks.push(await timeToRows('[data-testid="large-file-banner"] button', '[data-file="ui/package-lock.json"] [data-diff-row]'));
    await page.waitForTimeout(1500);
    await page.evaluate(() => (window.__longTasks.length = 0));
    const measured = await page.evaluate(measureFrames, { frames: 240, step: 40 });
    frames.idle.push(...measured.idle);
    frames.scrolling.push(...measured.scrolling);
    longest.push(await page.evaluate(() => Math.max(0, ...window.__longTasks)));
    await page.close();
  }
} finally {
  await close();
}

const f = (x) => x.toFixed(1);
console.log(`click to first rows: median ${f(percentile(clicks, 50))} ms, worst ${f(Math.max(...clicks))} ms (target 150 ms)`);
console.log(`longest main-thread task while scrolling: ${longest.every((x) => x === 0) ? "none over 50 ms" : f(Math.max(...longest)) + " ms"} (target under 50 ms)`);
console.log(frameReport("Chromium, lockfile 40 px a frame", frames) + ` (target p95 at most 17 ms: ${percentile(frames.scrolling, 95) <= 17 ? "met" : "missed"})`);
console.log(`machine load while measuring: ${os.loadavg().map((l) => l.toFixed(1)).join(" ")} on ${os.cpus().length} cores`);
