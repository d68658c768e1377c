// Start-up of tavro_app to the first page load of its window, under Xvfb:
// from asking WebKitWebDriver to start the program to the page's load event.
import { launchApp, startXvfb } from '../ui/test/window/support/webdriver.mjs';

const app = process.argv[2];
const runs = Number(process.env.TAVRO_BENCH_RUNS || 7);
const xvfb = await startXvfb();
const times = [];
try {
  for (let i = 0; i < runs; i++) {
    const t = await launchApp({ app, xvfb });
    const d = t.driver;
    const loaded = await d.waitFor(async () => d.execute(`const nav = performance.getEntriesByType('navigation')[0];
        return nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : null;`), 'first page load');
    times.push(loaded - t.started);
    await t.close();
  }
} finally {
  xvfb.stop();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`window start-up to first page load: median ${median.toFixed(0)} ms, best ${times[0].toFixed(0)} ms, worst ${times[times.length - 1].toFixed(0)} ms (${runs} runs)`);
