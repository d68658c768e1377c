// Highlighter figures of the built page in headless Chromium: start-up of the
// highlighter, colouring of the demo lockfile, and the longest main-thread
// task while it is coloured. A missed target is a figure, reported as such; a
// measurement that fails (browser crash, page error) exits non-zero.
import os from "node:os";
import { startBrowserBench } from "./browserBench.mjs";

const RUNS = 5;
const { server, browser, close } = await startBrowserBench();
const results = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.context.newPage();
    const pageErrors = [];
    page.on("pageerror", (err) => pageErrors.push(err));
    await page.addInitScript(() => {
      localStorage.clear();
      localStorage.setItem("tavro:settings:v1", JSON.stringify({ onboardingComplete: true }));
      window.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
      }).observe({ type: "longtask", buffered: true });
    });
    await page.goto(server.url);
    await page.getByRole("option", { name: /^tavro/ }).click();
    await page.locator('[data-file="src/stores/repoStore.ts"] [data-code-line] span[class*="tavro-tc"]').first().waitFor();

    // Wait inside the page, so the harness's own polling adds no main-thread work.
    const from = await page.evaluate(() => {
      const start = performance.now();
      window.__coloured = new Promise((resolve) => {
        const check = () => {
          // The lockfile waits behind its banner; the reader asks for it at once.
          document.querySelector('[data-testid="large-file-banner"] button')?.click();
          if (document.querySelector('[data-file="ui/package-lock.json"] [data-code-line] span[class*="tavro-tc"]')) {
            observer.disconnect();
            resolve(performance.now());
          }
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, { subtree: true, childList: true, attributes: true });
      });
      document.querySelector('[data-path="ui/package-lock.json"]').click();
      return start;
    });
    await page.evaluate(() => window.__coloured);
    // Let a last frame settle before reading the long tasks.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
    const figures = await page.evaluate((start) => {
      const measure = (name) => performance.getEntriesByName(name, "measure");
      const block = measure("tavro:tokenize-block").find((m) => m.detail?.lines > 3000);
      const tasks = window.__longTasks.filter((t) => t.start + t.duration >= start);
      return {
        startupMs: measure("tavro:highlighter-start")[0]?.duration ?? NaN,
        lockLines: block?.detail.lines ?? 0,
        tokenizeMs: block?.duration ?? NaN,
        longestSliceMs: block?.detail.longestSliceMs ?? NaN,
        clickToColourMs: 0,
        longTasks: tasks.length,
        longestTaskMs: tasks.reduce((m, t) => Math.max(m, t.duration), 0),
      };
    }, from);
    figures.clickToColourMs = (await page.evaluate(() => window.__coloured)) - from;
    // A page that failed has measured nothing: the benchmark fails, not the target.
    if (pageErrors.length) throw new Error(`page error while measuring: ${pageErrors[0].message}`);
    results.push(figures);
    await page.close();
  }
} finally {
  await close();
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const col = (key) => results.map((r) => r[key]);
const fmt = (x) => x.toFixed(1);
console.log(`highlighter start-up (engine + wasm): median ${fmt(median(col("startupMs")))} ms`);
console.log(
  `lockfile (${results[0].lockLines} lines) tokenized in slices: median ${fmt(median(col("tokenizeMs")))} ms, longest slice ${fmt(Math.max(...col("longestSliceMs")))} ms`,
);
console.log(`lockfile click to first colours (grammar load included): median ${fmt(median(col("clickToColourMs")))} ms`);
const longest = Math.max(...col("longestTaskMs"));
const typical = median(col("longestTaskMs"));
const show = (ms) => (ms === 0 ? "none over 50 ms" : fmt(ms) + " ms");
console.log(
  `longest main-thread task while colouring: worst ${show(longest)}, median run ${show(typical)} over ${RUNS} runs (target under 50 ms): ${typical < 50 ? "target met" : "target missed"}`,
);
console.log(
  `machine load while measuring: ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")} on ${os.cpus().length} cores`,
);
