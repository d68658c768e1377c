// The workspace benchmarks' scenarios and report, shared by the engines. An
// engine adapter gives `run(fn, ...args)`: runs a function of
// workspace-page.mjs in the page and answers its JSON result.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Report } from "./diffview-run.mjs";
import { HISTORY } from "./diff-repos.mjs";
import * as table from "./table-page.mjs";
import * as inPage from "./workspace-page.mjs";

export const TARGETS = { longTask: 50, commitSwitchP95: 300, changeP95: 1500 };
const OVERSCAN = 12;

// TAVRO_BENCH_OFF=tree,highlight leaves those parts out of a benchmark build.
export const OFF = (process.env.TAVRO_BENCH_OFF || "").split(",").filter(Boolean);

/** When each bridge command was answered after the click, the median over runs. */
export function printCalls(engine, what, calls) {
  const got = calls.filter((c) => c && Object.keys(c).length > 0);
  if (got.length === 0) return;
  const cmds = [...new Set(got.flatMap((c) => Object.keys(c)))];
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
  const at = (cmd) => median(got.map((c) => c[cmd]).filter((x) => x !== undefined));
  cmds.sort((a, b) => at(a) - at(b));
  console.log(`${engine} answers ${what}, ms after the click (median of ${got.length}): ${cmds.map((c) => `${c} ${Math.round(at(c))}`).join(", ")}`);
}

/** A benchmark build's React commits per part, summed over runs: one line each, mean per run. */
export function printRenders(engine, what, profiles) {
  const got = profiles.filter(Boolean);
  if (got.length === 0) return;
  const ids = [...new Set(got.flatMap((p) => Object.keys(p)))].sort();
  const mean = (id, key) => got.reduce((sum, p) => sum + (p[id]?.[key] ?? 0), 0) / got.length;
  console.log(`${engine} React commits ${what}${OFF.length ? ` (off: ${OFF.join(", ")})` : ""}, mean of ${got.length}:`);
  for (const id of ids) console.log(`  ${id}: ${mean(id, "commits").toFixed(1)} commits, ${mean(id, "ms").toFixed(1)} ms`);
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};

/** Prints p50 and p95 of `samples`, the target beside the p95. */
function percentiles(report, subject, what, samples, p95Target) {
  report.figure(subject, `${what}, p50 of ${samples.length}`, [quantile(samples, 0.5)]);
  report.figure(subject, `${what}, p95 of ${samples.length}`, [quantile(samples, 0.95)], { atMost: p95Target });
}

/**
 * Scrolls the shown commit list to the end of a history of `total` commits;
 * fails when it does not list them all, once each. `around` wraps the scroll
 * alone (a trace, say).
 */
export async function commitListToEnd(app, report, subject, total, around = (scroll) => scroll()) {
  await app.run(inPage.installHelpers);
  await app.run(inPage.showCommits);
  const idle = await app.run(inPage.idleFrames);
  const r = await around(() => app.run(inPage.scrollCommitsToEnd, total, { overscan: OVERSCAN }));
  if (r.listed !== total || r.seen !== total) throw new Error(`the commit list listed ${r.listed} and drew ${r.seen} distinct commits of ${total}`);
  report.figure(subject, `scrolled to the end, all ${total.toLocaleString("en")} commits listed`, [r.ms], { unit: " ms" });
  report.figure(subject, `commit rows in the page at most (viewport rows + ${OVERSCAN} beyond each edge = ${r.allowed})`, [r.mostRows], {
    unit: "",
    atMost: r.allowed,
  });
  if (r.longestTask !== null) report.figure(subject, "longest main-thread task while paging (Long Tasks)", [r.longestTask], { atMost: TARGETS.longTask });
  report.figure(subject, "longest gap between animation frames while paging", [r.longestGap], { atMost: r.longestTask === null ? TARGETS.longTask : null });
  report.figure(subject, "beside it, idle frames before scrolling: longest gap", [idle.longest]);
  report.figure(subject, "beside it, idle frames before scrolling: p95 gap", [idle.p95]);
  await app.run(inPage.commitsToTop);
  return r;
}

/** Switches `times` times between the two newest commits of the history repository `repo`, from the newest. */
export async function commitSwitches(app, report, subject, repo, times) {
  const [newest, second] = execFileSync("git", ["-C", repo, "rev-parse", "HEAD", "HEAD~1"], { encoding: "utf8" }).trim().split("\n");
  const [older, newer] = HISTORY.folders;
  await app.run(inPage.installHelpers);
  await app.run(inPage.showCommits);
  await app.run(table.installBenchHook, OFF);
  const samples = [];
  const profiles = [];
  const calls = [];
  for (let i = 0; i < times; i++) {
    const since = await app.run(() => performance.now());
    samples.push(await app.run(inPage.switchCommit, i % 2 ? newest : second, i % 2 ? newer : older));
    profiles.push(await app.run(table.rendersSince, since));
    calls.push(await app.run(table.callsSince, since));
  }
  printRenders(report.engine, `per click on a ${HISTORY.wideFiles}-file commit`, profiles);
  printCalls(report.engine, `of a click on a ${HISTORY.wideFiles}-file commit`, calls);
  percentiles(report, subject, `click on a commit to its diff's first painted rows (${HISTORY.wideFiles} files each)`, samples, TARGETS.commitSwitchP95);
}

/**
 * Rewrites one changed line of `path` (shown in the diff view) `times`
 * times and times each write to the painted rows holding it; the file is put
 * back as it was.
 */
export async function workingTreeChanges(app, report, subject, repo, path, times, targets = { p95: TARGETS.changeP95 }) {
  const file = join(repo, path);
  const original = readFileSync(file, "utf8");
  const lines = original.split("\n");
  const samples = [];
  await app.run(inPage.installHelpers);
  try {
    for (let i = 0; i < times; i++) {
      const marker = `benchEdit${i}x`;
      await app.run(inPage.armChangeWatch, path, marker);
      const edited = [...lines];
      edited[5] = `export const ${marker} = ${i};`;
      const wrote = Date.now();
      writeFileSync(file, edited.join("\n"));
      const paintedAt = await app.run(inPage.changedRowsAt);
      if (paintedAt === null) throw new Error(`the edit ${marker} never showed`);
      samples.push(paintedAt - wrote);
      await new Promise((r) => setTimeout(r, 400));
    }
  } finally {
    writeFileSync(file, original);
  }
  const what = "write of one file to its updated rows painted";
  report.figure(subject, `${what}, p50 of ${samples.length}`, [quantile(samples, 0.5)], { atMost: targets.p50 ?? null });
  report.figure(subject, `${what}, p95 of ${samples.length}`, [quantile(samples, 0.95)], { atMost: targets.p95 ?? null });
}

export { Report };
