// The diff view in the real window: tavro_app --automation under Xvfb, driven
// by WebKitWebDriver through the window-journey harness, with a HOME and XDG
// folders of the bench's own whose recent list holds the generated
// repositories. Idle frames are taken beside every scroll, since without a
// GPU the display sets the frame rate.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/diffview-window.mjs BUILD_DIR
import { readdirSync, readFileSync } from "node:fs";
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { BIG, LOCKFILE, benchRepos } from "./diff-repos.mjs";
import { openRecent } from "./diffview-page.mjs";
import { loadLine, measureFile, Report } from "./diffview-run.mjs";

const RUNS = Number(process.env.TAVRO_BENCH_RUNS || 3);
// TAVRO_BENCH_ONLY=lockfile or big measures one of the two changes.
const only = (name) => !process.env.TAVRO_BENCH_ONLY || process.env.TAVRO_BENCH_ONLY === name;
const TARGETS = { firstRows: 150, longTask: 50, p95: null, idleP50: 1.1, idleP95: 1.3 };
const BIG_FILE = "pkg00/mod0/file0.ts";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR diffview-window.mjs BUILD_DIR");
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

/** The app on the recent list `recent`, with the script time-out the long measurements need. */
async function startApp(recent) {
  const j = await startJourney({ recent });
  await j.driver.cmd("POST", "/timeouts", { script: 300000 });
  return { app: j, memory: () => residentByName(j.driverPid), close: () => j.close() };
}

const lock = [];
for (let run = 0; run < (only("lockfile") ? RUNS : 0); run++) {
  const w = await startApp([repos.lockfile]);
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
for (let run = 0; run < (only("big") ? RUNS : 0); run++) {
  const w = await startApp([repos.big]);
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
