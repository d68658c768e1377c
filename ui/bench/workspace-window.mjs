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
const runs = Number(process.env.TAVRO_BENCH_SWITCHES || 20);
const report = new Report("window");

async function session(repo, body) {
  const j = await startJourney({ recent: [repo] });
  try {
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    await j.openRecent(basename(repo));
    await body(j);
  } finally {
    await j.close();
  }
}

console.log(`window: ${loadLine()}`);
await session(repos.history, async (j) => {
  await commitListToEnd(j, report, "5,000-commit repository", HISTORY.commits);
  await commitSwitches(j, report, "5,000-commit repository", repos.history, runs);
});
await session(repos.big, async (j) => {
  await j.run(diffPage.openFile, BIG_FILE);
  await workingTreeChanges(j, report, "2,000-file working tree", repos.big, BIG_FILE, runs);
});
console.log(`window: ${loadLine()}`);
