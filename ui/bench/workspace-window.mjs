// The workspace in the real window (tavro_app --automation under Xvfb): the
// commit list of a 5,000-commit repository scrolled to its end, switches
// between its two newest commits, and a working-tree change in a repository
// of 2,000 changed files. Repositories are kept in BUILD_DIR/bench-repos.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/workspace-window.mjs BUILD_DIR
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { BIG_FILE, loadLine } from "./diffview-run.mjs";
import { HISTORY, benchRepos } from "./diff-repos.mjs";
import * as diffPage from "./diffview-page.mjs";
import { Report, commitListToEnd, commitSwitches, workingTreeChanges } from "./workspace-run.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR workspace-window.mjs BUILD_DIR");
const repos = await benchRepos(buildDir);
const switches = Number(process.env.TAVRO_BENCH_SWITCHES || 20);
// Each change reloads the whole 2,000-file diff, so fewer of them keep the run short.
const changes = Number(process.env.TAVRO_BENCH_CHANGES || 5);
const report = new Report("window");

/** A fresh window whose recent list holds `repo`; `body` opens it. */
async function session(repo, body) {
  const j = await startJourney({ recent: [repo] });
  try {
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    // TAVRO_BENCH_CSS adds a style sheet: a way to try a fix's effect before making it.
    if (process.env.TAVRO_BENCH_CSS) await j.run(diffPage.addStyle, process.env.TAVRO_BENCH_CSS);
    await body(j);
  } finally {
    await j.close();
  }
}

// TAVRO_BENCH_ONLY=history or big measures one repository; =switches only the history's commit switches.
const only = (name) => !process.env.TAVRO_BENCH_ONLY || process.env.TAVRO_BENCH_ONLY === name;
console.log(`window: ${loadLine()}`);
if (only("history") || only("switches")) {
  await session(repos.history, async (j) => {
    await j.openRecent(basename(repos.history));
    if (process.env.TAVRO_BENCH_ONLY !== "switches") await commitListToEnd(j, report, "5,000-commit repository", HISTORY.commits);
    await commitSwitches(j, report, "5,000-commit repository", repos.history, switches);
  });
}
if (only("big")) {
  await session(repos.big, async (j) => {
    await j.run(diffPage.openRecent, basename(repos.big), BIG_FILE);
    await j.run(diffPage.openFile, BIG_FILE);
    await workingTreeChanges(j, report, "2,000-file working tree", repos.big, BIG_FILE, changes);
  });
}
console.log(`window: ${loadLine()}`);
