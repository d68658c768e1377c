// The diff view in headless Chromium: the built page on the fake back end's
// lockfile, then on the 2,000-file change of a real repository, answered by
// tavro-cmd through a bridge of the shell's shape.
//   node bench/diffview-chromium.mjs BUILD_DIR
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { ensureBuilt } from "../test/browser/support/build.mjs";
import { chromiumMissing, launchBrowser } from "../test/browser/support/chromium.mjs";
import { serveDirectory } from "../test/browser/support/serve.mjs";
import { openBridgedPage, startCmdBridge } from "./cmd-bridge.mjs";
import { BIG, benchRepos } from "./diff-repos.mjs";
import * as inPage from "./diffview-page.mjs";
import { BIG_FILE, runChanges, SCROLL_FRAMES, SCROLL_STEP } from "./diffview-run.mjs";

const TARGETS = { firstRows: 150, renderAnyway: 200, longTask: 50, p95: 17 };
const OTHER_FILE = "pkg01/mod0/file1.rs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: diffview-chromium.mjs BUILD_DIR");
const missing = chromiumMissing();
if (missing) {
  console.error(missing);
  process.exit(1);
}

const repos = await benchRepos(buildDir);
const home = mkdtempSync(join(tmpdir(), "tavro-bench-diff-"));
const appData = join(home, "data", "dev.tavro.app");
mkdirSync(appData, { recursive: true });
writeFileSync(join(appData, "recent-repos.json"), JSON.stringify([repos.big], null, 2));
const bridge = startCmdBridge(join(buildDir, "bin", "tavro-cmd"), {
  HOME: home,
  XDG_DATA_HOME: join(home, "data"),
  XDG_CONFIG_HOME: join(home, "config"),
  TAVRO_SOCKET_PATH: join(home, "tavro.sock"),
});
// Another build (say one made with --minify false) may be measured instead.
const server = await serveDirectory(process.env.TAVRO_BENCH_DIST || ensureBuilt());
const browser = await launchBrowser();

/** A fresh page showing the recent list; with `real`, the tavro-cmd back end stands in for the fake one. */
const freshPage = (real) => openBridgedPage(browser, server.url, real ? bridge : null);

/** JS heap after a collection, and what the page holds besides. */
async function memory(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("Performance.enable");
  const { metrics } = await cdp.send("Performance.getMetrics");
  const get = (name) => metrics.find((m) => m.name === name)?.value;
  const used = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? null);
  await cdp.detach();
  return [
    ["JS heap after opening it and one file, after a collection (CDP)", get("JSHeapUsedSize") / 2 ** 20],
    ["performance.memory.usedJSHeapSize", used === null ? null : used / 2 ** 20],
    ["DOM nodes (CDP)", get("Nodes")],
  ];
}

/** Self time per function while `thunk` runs, from a CPU profile; prints the largest. */
async function profile(page, label, thunk, count = 12) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  await thunk();
  const { profile: p } = await cdp.send("Profiler.stop");
  await cdp.detach();
  const byId = new Map(p.nodes.map((n) => [n.id, n]));
  const self = new Map();
  let total = 0;
  p.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const key = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}`;
    const ms = (p.timeDeltas[i] ?? 0) / 1000;
    self.set(key, (self.get(key) ?? 0) + ms);
    total += ms;
  });
  console.log(`chromium profile of ${label} (${total.toFixed(0)} ms sampled), most self time:`);
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, count)) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${key}`);
}

/** A timeline trace while `thunk` runs: time per rendering step, and how much of the page each layout and style pass touched. */
async function trace(page, label, thunk, count = 12) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,blink.user_timing", transferMode: "ReportEvents" });
  await thunk();
  await cdp.send("Tracing.end");
  await complete;
  await cdp.detach();
  const main = events.find((e) => e.name === "TracingStartedInBrowser")?.args?.data?.frames?.[0]?.processId;
  const took = new Map();
  const layouts = [];
  const styles = [];
  for (const e of events) {
    if (e.ph !== "X" || (main && e.pid !== main)) continue;
    took.set(e.name, (took.get(e.name) ?? 0) + (e.dur ?? 0) / 1000);
    if (e.name === "Layout" && e.args?.beginData) layouts.push(e.args.beginData);
    if (e.name === "UpdateLayoutTree" && e.args?.elementCount !== undefined) styles.push(e.args.elementCount);
  }
  console.log(`chromium trace of ${label}, time per step (nested steps counted in their parents too):`);
  for (const [name, ms] of [...took].sort((a, b) => b[1] - a[1]).slice(0, count)) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${name}`);
  const med = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : "n/a");
  console.log(
    `  ${layouts.length} layouts, median ${med(layouts.map((l) => l.dirtyObjects))} dirty of ${med(layouts.map((l) => l.totalObjects))} layout objects; ${styles.length} style recalculations, median ${med(styles)} elements`,
  );
}

/** With TAVRO_BENCH_PROFILE set: where the time goes when a file of the large change is opened, and while it scrolls. */
async function explain(page, app) {
  if (!process.env.TAVRO_BENCH_PROFILE) return;
  // Each pass opens another file than the one shown, as a reader does.
  await profile(page, `opening ${OTHER_FILE}`, () => app.run(inPage.openFile, OTHER_FILE));
  await trace(page, `opening ${BIG_FILE}`, () => app.run(inPage.openFile, BIG_FILE));
  for (const path of [BIG_FILE, BIG.longFile]) {
    await app.run(inPage.openFile, path);
    const scroll = () => app.run(inPage.frames, path, { frames: SCROLL_FRAMES, step: SCROLL_STEP });
    await profile(page, `${SCROLL_FRAMES} frames scrolling ${path}`, scroll);
    await trace(page, `${SCROLL_FRAMES} frames scrolling ${path}`, scroll);
  }
}

try {
  await runChanges({
    engine: "chromium",
    targets: TARGETS,
    names: { lockfile: "tavro", big: basename(repos.big) },
    subjects: { lockfile: "fake back end lockfile (5,048 lines)", big: "2,000-file diff (tavro-cmd)" },
    async start(change) {
      const { page, app } = await freshPage(change === "big");
      return {
        app,
        close: () => page.close(),
        memory: () => memory(page),
        afterLong: (run) => run === 0 && explain(page, app),
      };
    },
  });
} finally {
  await browser.close();
  await server.close();
  await bridge.close();
  rmSync(home, { recursive: true, force: true });
}
