// The speed table's rows that no other benchmark measures, written once for
// both engines: opening a recent repository, clicking small commits, a saved
// edit reaching the screen, the header taking a click after Escape closes
// the palette, and the ref pickers of 1,000 tags opening and picking. Idle frames of the same page are printed beside the
// busy ones. An engine adapter gives `start(repo)`: a fresh page at the
// recent list holding `repo`, { app: { run(fn, ...args) }, close() }.
import { execFileSync } from "node:child_process";
import { basename } from "node:path";
import { HISTORY } from "./diff-repos.mjs";
import { loadLine, Report } from "./diffview-run.mjs";
import { changedPaths, SMALL_CHANGE } from "./table-repos.mjs";
import * as diffPage from "./diffview-page.mjs";
import * as table from "./table-page.mjs";
import * as workspace from "./workspace-page.mjs";
import { OFF, printCalls, printRenders, workingTreeChanges } from "./workspace-run.mjs";

export const TARGETS = { openRows: 300, openFrame: 50, smallCommitP95: 150, editP50: 350, escapeClick: 150, refOpen: 100, refPick: 300 };

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};

/** `watches`: the engine's back end sends working-tree events (the window's does; tavro-cmd's bridge drops them). */
export async function runTable({ engine, start, repos, watches }) {
  const runs = Number(process.env.TAVRO_BENCH_RUNS || 3);
  const report = new Report(engine);
  const subject = `${SMALL_CHANGE.files.toLocaleString("en")}-file tree, ${SMALL_CHANGE.changed} changed .c files`;
  console.log(`${engine}: ${loadLine()}`);
  const session = async (repo, body) => {
    const s = await start(repo);
    try {
      await s.app.run(workspace.installHelpers);
      await s.app.run(table.installBenchHook, OFF);
      // TAVRO_BENCH_CSS adds a style sheet: a way to switch fonts or filters off, or to try a fix.
      if (process.env.TAVRO_BENCH_CSS) await s.app.run(diffPage.addStyle, process.env.TAVRO_BENCH_CSS);
      return await body(s.app);
    } finally {
      await s.close();
    }
  };

  const opens = [];
  const escapes = [];
  for (let run = 0; run < runs; run++) {
    await session(repos.small, async (app) => {
      const idle = await app.run(table.idleIntervals, 3000);
      const open = await app.run(table.openRecentToRows, basename(repos.small), { ms: 3000 });
      opens.push({ idle, ...open, profile: await app.run(table.rendersSince, open.start), calls: await app.run(table.callsSince, open.start) });
      for (let i = 0; i < 5; i++) escapes.push(await app.run(table.escapeToClickable));
      if (watches && run === 0) {
        const path = changedPaths()[0];
        await app.run((p) => document.querySelector(`[data-path="${CSS.escape(p)}"]`).click(), path);
        await workingTreeChanges(app, report, subject, repos.small, path, Number(process.env.TAVRO_BENCH_CHANGES || 10), { p50: TARGETS.editP50 });
      }
    });
  }
  report.figure(
    subject,
    "click on the recent repository to first painted diff rows",
    opens.map((o) => o.rows),
    { atMost: TARGETS.openRows },
  );
  report.figure(
    subject,
    "longest frame interval in the 3 s after the click",
    opens.map((o) => Math.max(...o.intervals)),
    { atMost: TARGETS.openFrame },
  );
  report.figure(
    subject,
    "frames over 50 ms in the 3 s after the click",
    opens.map((o) => o.intervals.filter((x) => x > 50).length),
    { unit: "" },
  );
  report.figure(
    subject,
    "beside it, idle page before the click: longest frame interval in 3 s",
    opens.map((o) => Math.max(...o.idle)),
  );
  report.figure(
    subject,
    "beside it, idle page before the click: frames over 50 ms in 3 s",
    opens.map((o) => o.idle.filter((x) => x > 50).length),
    { unit: "" },
  );
  printRenders(
    engine,
    "in the 3 s after the click on the recent repository",
    opens.map((o) => o.profile),
  );
  printCalls(
    engine,
    "of the open",
    opens.map((o) => o.calls),
  );
  report.figure("palette", `Escape to the header's palette button taking a click, p95 of ${escapes.length}`, [quantile(escapes, 0.95)], {
    atMost: TARGETS.escapeClick,
  });
  if (!watches) report.figure(subject, "write of one file to its updated rows painted", [], { note: "this engine's back end sends no working-tree events" });

  // Commits of one file each, newest first: HEAD~2 on (the two newest are the wide ones).
  const ids = execFileSync("git", ["-C", repos.history, "rev-list", "--skip=2", "-2", "HEAD"], { encoding: "utf8" }).trim().split("\n");
  const narrow = HISTORY.commits - HISTORY.folders.length;
  const fileOf = (k) => `notes/note${(narrow - 1 - k) % 50}.md`;
  const switches = [];
  await session(repos.history, async (app) => {
    await app.run(table.openRecentToRows, basename(repos.history), { ms: 0 });
    await app.run(workspace.showCommits);
    const idle = await app.run(workspace.idleFrames);
    const profiles = [];
    const calls = [];
    for (let i = 0; i < Number(process.env.TAVRO_BENCH_SWITCHES || 20); i++) {
      const since = await app.run(() => performance.now());
      switches.push(await app.run(table.commitToRows, ids[i % 2], fileOf(i % 2)));
      profiles.push(await app.run(table.rendersSince, since));
      calls.push(await app.run(table.callsSince, since));
    }
    printCalls(engine, "of a click on a one-file commit", calls);
    printRenders(engine, "per click on a one-file commit", profiles);
    report.figure("5,000-commit repository", "beside it, idle frames: p95 interval", [idle.p95]);
  });
  report.figure("5,000-commit repository", `click on a one-file commit to its first painted rows, p50 of ${switches.length}`, [quantile(switches, 0.5)]);
  report.figure("5,000-commit repository", `click on a one-file commit to its first painted rows, p95 of ${switches.length}`, [quantile(switches, 0.95)], {
    atMost: TARGETS.smallCommitP95,
  });

  // Far tags in turn, so each pick changes the range.
  const picks = Array.from({ length: Number(process.env.TAVRO_BENCH_PICKS || 10) }, (_, i) => (i % 2 ? "v0.5.3" : "v9.9.1"));
  const refs = await session(repos.refs, async (app) => {
    await app.run(table.openRecentToRows, basename(repos.refs), { ms: 0 });
    return app.run(table.refPickerTimes, "Head", picks, Number(process.env.TAVRO_BENCH_OPENS || 10));
  });
  const refSubject = "1,000 tags and 20 branches";
  report.figure(refSubject, "press on the Head picker to its list painted", refs.opens, { atMost: TARGETS.refOpen });
  report.figure(refSubject, "click on a far tag in the list to the picker showing it, painted", refs.picks, { atMost: TARGETS.refPick });
  console.log(`${engine}: ${loadLine()}`);
}
