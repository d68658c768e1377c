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
import { pageBridge, startCmdBridge } from "./cmd-bridge.mjs";
import { BIG, LOCKFILE, benchRepos } from "./diff-repos.mjs";
import * as inPage from "./diffview-page.mjs";
import { loadLine, measureFile, Report, SCROLL_FRAMES, SCROLL_STEP } from "./diffview-run.mjs";

const RUNS = Number(process.env.TAVRO_BENCH_RUNS || 3);
// TAVRO_BENCH_ONLY=lockfile or big measures one of the two changes.
const only = (name) => !process.env.TAVRO_BENCH_ONLY || process.env.TAVRO_BENCH_ONLY === name;
const TARGETS = { firstRows: 150, longTask: 50, p95: 17 };
const BIG_FILE = "pkg00/mod0/file0.ts";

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
const report = new Report("chromium");

/** A fresh page showing the recent list; with `real`, the tavro-cmd back end stands in for the fake one. */
async function freshPage(real) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err));
  await page.addInitScript(() => localStorage.clear());
  // TAVRO_BENCH_CSS adds a style sheet: a way to try a fix's effect before making it.
  if (process.env.TAVRO_BENCH_CSS) {
    await page.addInitScript((css) => addEventListener("DOMContentLoaded", () => document.head.append(Object.assign(document.createElement("style"), { textContent: css }))), process.env.TAVRO_BENCH_CSS);
  }
  if (real) {
    await page.exposeFunction("__tavroBenchInvoke", (cmd, args) => bridge.call(cmd, args));
    await page.addInitScript(pageBridge, "__tavroBenchInvoke");
  }
  await page.goto(server.url);
  const app = {
    run: async (fn, ...args) => {
      const value = await page.evaluate(([source, list]) => (0, eval)(`(${source})`)(...list), [fn.toString(), args]);
      // A page that failed has measured nothing: the benchmark fails, not the target.
      if (errors.length) throw new Error(`page error while measuring: ${errors[0].message}`);
      return value;
    },
  };
  return { page, app };
}

/** JS heap after a collection, and what the page holds besides. */
async function memory(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("Performance.enable");
  const { metrics } = await cdp.send("Performance.getMetrics");
  const get = (name) => metrics.find((m) => m.name === name)?.value;
  const used = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? null);
  await cdp.detach();
  return { heap: get("JSHeapUsedSize") / 2 ** 20, total: get("JSHeapTotalSize") / 2 ** 20, nodes: get("Nodes"), performanceMemory: used === null ? null : used / 2 ** 20 };
}

/**
 * With TAVRO_BENCH_PROFILE set, a CPU profile of `count` frames scrolling
 * `path`: prints the functions with the most self time.
 */
async function profileScroll(page, app, path, mode, count = 12) {
  if (!process.env.TAVRO_BENCH_PROFILE) return;
  await app.run(inPage.setMode, mode);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  await app.run(inPage.frames, path, { frames: SCROLL_FRAMES, step: SCROLL_STEP });
  const { profile } = await cdp.send("Profiler.stop");
  await cdp.detach();
  const self = new Map();
  const gaps = profile.timeDeltas;
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  let total = 0;
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const key = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (gaps[i] ?? 0) / 1000);
    total += (gaps[i] ?? 0) / 1000;
  });
  console.log(`chromium profile of ${SCROLL_FRAMES} frames scrolling ${path} ${mode} (${total.toFixed(0)} ms sampled), most self time:`);
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, count)) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${key}`);
  await traceScroll(page, app, path, count);
  await app.run(inPage.setMode, "unified");
}

/** A timeline trace of the same scroll: time per rendering step, and how much of the page each layout and style pass touched. */
async function traceScroll(page, app, path, count) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,blink.user_timing", transferMode: "ReportEvents" });
  await app.run(inPage.frames, path, { frames: SCROLL_FRAMES, step: SCROLL_STEP });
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
  console.log(`chromium trace of ${SCROLL_FRAMES} frames scrolling ${path}, time per step (nested steps counted in their parents too):`);
  for (const [name, ms] of [...took].sort((a, b) => b[1] - a[1]).slice(0, count)) console.log(`  ${ms.toFixed(1).padStart(8)} ms  ${name}`);
  const med = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : "n/a");
  console.log(`  ${layouts.length} layouts, median ${med(layouts.map((l) => l.dirtyObjects))} dirty of ${med(layouts.map((l) => l.totalObjects))} layout objects; ${styles.length} style recalculations, median ${med(styles)} elements`);
}

try {
  const lock = [];
  for (let run = 0; run < (only("lockfile") ? RUNS : 0); run++) {
    const { page, app } = await freshPage(false);
    await app.run(inPage.openRecent, "tavro", LOCKFILE);
    lock.push(await measureFile(app, LOCKFILE));
    await page.close();
  }
  report.file("fake back end lockfile (5,048 lines)", lock, TARGETS);
  console.log(`chromium: ${loadLine()}`);

  const small = [];
  const long = [];
  const mem = [];
  const load = [];
  for (let run = 0; run < (only("big") ? RUNS : 0); run++) {
    const { page, app } = await freshPage(true);
    load.push(await app.run(inPage.openRecent, basename(repos.big), BIG_FILE));
    small.push(await measureFile(app, BIG_FILE));
    mem.push(await memory(page));
    long.push(await measureFile(app, BIG.longFile, { hold: true }));
    if (run === 0) await profileScroll(page, app, BIG.longFile, "unified");
    await page.close();
  }
  const big = `2,000-file diff (tavro-cmd)`;
  report.figure(big, "click on the repository to its file list (diff loaded and listed)", load);
  report.file(`${big} ${BIG_FILE}`, small, TARGETS);
  report.file(`${big} ${BIG.longFile} (3,000 lines)`, long, TARGETS);
  report.figure(big, "JS heap after opening it and one file, after a collection (CDP)", mem.map((m) => m.heap), { unit: " MiB" });
  report.figure(big, "performance.memory.usedJSHeapSize", mem.map((m) => m.performanceMemory), { unit: " MiB" });
  report.figure(big, "DOM nodes", mem.map((m) => m.nodes), { unit: "" });
  console.log(`chromium: ${loadLine()}`);
} finally {
  await browser.close();
  await server.close();
  await bridge.close();
  rmSync(home, { recursive: true, force: true });
}
