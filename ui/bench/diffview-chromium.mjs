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
import { openRecent } from "./diffview-page.mjs";
import { loadLine, measureFile, Report } from "./diffview-run.mjs";

const RUNS = Number(process.env.TAVRO_BENCH_RUNS || 3);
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
const server = await serveDirectory(ensureBuilt());
const browser = await launchBrowser();
const report = new Report("chromium");

/** A fresh page showing the recent list; with `real`, the tavro-cmd back end stands in for the fake one. */
async function freshPage(real) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err));
  await page.addInitScript(() => localStorage.clear());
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

try {
  const lock = [];
  for (let run = 0; run < RUNS; run++) {
    const { page, app } = await freshPage(false);
    await app.run(openRecent, "tavro", LOCKFILE);
    lock.push(await measureFile(app, LOCKFILE));
    await page.close();
  }
  report.file("fake back end lockfile (5,048 lines)", lock, TARGETS);
  console.log(`chromium: ${loadLine()}`);

  const small = [];
  const long = [];
  const mem = [];
  const load = [];
  for (let run = 0; run < RUNS; run++) {
    const { page, app } = await freshPage(true);
    load.push(await app.run(openRecent, basename(repos.big), BIG_FILE));
    small.push(await measureFile(app, BIG_FILE));
    mem.push(await memory(page));
    long.push(await measureFile(app, BIG.longFile, { hold: true }));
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
