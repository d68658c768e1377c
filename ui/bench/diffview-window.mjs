// The diff view in the real window: tavro_app --automation under Xvfb, driven
// by WebKitWebDriver, with a HOME and XDG folders of the bench's own whose
// recent list holds the generated repositories. Idle frames are taken beside
// every scroll, since without a GPU the display sets the frame rate.
//   node bench/diffview-window.mjs BUILD_DIR
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { launchApp, startXvfb } from "../../app/shell/window_test/webdriver.mjs";
import { BIG, LOCKFILE, benchRepos } from "./diff-repos.mjs";
import { openRecent } from "./diffview-page.mjs";
import { loadLine, measureFile, Report } from "./diffview-run.mjs";

const RUNS = Number(process.env.TAVRO_BENCH_RUNS || 3);
const TARGETS = { firstRows: 150, longTask: 50, p95: null, idleP50: 1.1, idleP95: 1.3 };
const BIG_FILE = "pkg00/mod0/file0.ts";
const PAGE = "tavro://localhost/index.html";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: diffview-window.mjs BUILD_DIR");
const appPath = join(buildDir, "bin", "tavro_app");
const repos = await benchRepos(buildDir);
const report = new Report("window");

/** Resident memory of `pid`'s descendants by program name, in MiB. */
function residentByName(pid) {
  const parent = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      parent.set(Number(entry), { ppid: Number(stat.slice(close + 2).split(" ")[1]), name: stat.slice(stat.indexOf("(") + 1, close) });
    } catch {}
  }
  const isBelow = (p) => {
    for (let at = parent.get(p)?.ppid; at; at = parent.get(at)?.ppid) if (at === pid) return true;
    return false;
  };
  const out = {};
  for (const [p, { name }] of parent) {
    if (!isBelow(p)) continue;
    try {
      const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, "utf8"))?.[1] ?? 0);
      out[name] = (out[name] ?? 0) + kb / 1024;
    } catch {}
  }
  return out;
}

/** The app on its recent list of `recent`; answers the engine adapter and the launch. */
async function startApp(xvfb, recent) {
  const home = mkdtempSync(join(tmpdir(), "tavro-bench-window-"));
  const appData = join(home, "data", "dev.tavro.app");
  mkdirSync(appData, { recursive: true });
  writeFileSync(join(appData, "recent-repos.json"), JSON.stringify(recent, null, 2));
  const launched = await launchApp({ app: appPath, xvfb, home });
  const d = launched.driver;
  await d.waitFor(async () => (await d.cmd("GET", "/url")) === PAGE && (await d.execute("return document.readyState")) === "complete", "page load");
  await d.cmd("POST", "/timeouts", { script: 300000 });
  const app = {
    async run(fn, ...args) {
      const answer = await d.executeAsync(
        `const [source, list] = arguments; const done = arguments[arguments.length - 1];
         (0, eval)("(" + source + ")")(...list).then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String((e && e.stack) || e) }));`,
        [fn.toString(), args],
      );
      if (!answer.ok) throw new Error(`page error while measuring: ${answer.error}`);
      return answer.value;
    },
  };
  return {
    app,
    memory: () => residentByName(launched.driverPid),
    async close() {
      await launched.close();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

const xvfb = await startXvfb();
try {
  const lock = [];
  for (let run = 0; run < RUNS; run++) {
    const w = await startApp(xvfb, [repos.lockfile]);
    try {
      await w.app.run(openRecent, basename(repos.lockfile), LOCKFILE);
      lock.push(await measureFile(w.app, LOCKFILE, { idle: true }));
    } finally {
      await w.close();
    }
  }
  report.file("lockfile repository (5,048 lines)", lock, TARGETS);
  console.log(`window: ${loadLine()}`);

  const small = [];
  const long = [];
  const load = [];
  const mem = [];
  for (let run = 0; run < RUNS; run++) {
    const w = await startApp(xvfb, [repos.big]);
    try {
      const before = w.memory();
      load.push(await w.app.run(openRecent, basename(repos.big), BIG_FILE));
      small.push(await measureFile(w.app, BIG_FILE, { idle: true }));
      mem.push({ before, after: w.memory() });
      long.push(await measureFile(w.app, BIG.longFile, { hold: true, idle: true }));
    } finally {
      await w.close();
    }
  }
  const big = "2,000-file diff";
  report.figure(big, "click on the repository to its file list (diff loaded and listed)", load);
  report.file(`${big} ${BIG_FILE}`, small, TARGETS);
  report.file(`${big} ${BIG.longFile} (3,000 lines)`, long, TARGETS);
  const web = (m) => m.WebKitWebProces ?? null;
  report.figure(big, "web process resident memory at the recent list", mem.map((m) => web(m.before)), { unit: " MiB" });
  report.figure(big, "web process resident memory after opening it and one file", mem.map((m) => web(m.after)), { unit: " MiB" });
  report.figure(big, "tavro_app resident memory after opening it", mem.map((m) => m.after.tavro_app ?? null), { unit: " MiB" });
  console.log(`window: ${loadLine()}`);
} finally {
  xvfb.stop();
}
