// Where the web process's memory goes across the 2,000-file diff, phase by
// phase, in the real window: the diff answer up to its file list, the first
// (3,000-line) file's colours settling, a small file opened and scrolled the
// way bench_diff_window does, then the long file. Growth is over the recent list.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/diff-memory-window.mjs BUILD_DIR
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { benchRepos, BIG } from "./diff-repos.mjs";
import * as inPage from "./diffview-page.mjs";
import { BIG_FILE, loadLine, measureFile } from "./diffview-run.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR diff-memory-window.mjs BUILD_DIR");
const repos = await benchRepos(buildDir);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

console.log(loadLine());
const j = await startJourney({ recent: [repos.big] });
try {
  await j.driver.cmd("POST", "/timeouts", { script: 300000 });
  const resident = () => {
    let kb = 0;
    for (const { pid, name } of descendants(j.driverPid)) {
      if (name === "WebKitWebProces") kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
    }
    return kb / 1024;
  };
  const base = resident();
  console.log(`web process at the recent list: ${base.toFixed(0)} MiB`);
  const phase = async (what, settleMs = 10_000) => {
    // Samples through the settling time: the peak, and where it settles.
    let peak = 0;
    for (let t = 0; t < settleMs; t += 1000) {
      peak = Math.max(peak, resident() - base);
      await sleep(1000);
    }
    console.log(`${what}: growth peak ${peak.toFixed(0)} MiB, settled ${(resident() - base).toFixed(0)} MiB`);
  };
  await j.run(inPage.openRecent, basename(repos.big), BIG_FILE);
  await phase("diff listed, its first file drawn");
  await measureFile(j, BIG_FILE, { idle: true });
  await phase(`${BIG_FILE} opened and scrolled`);
  await j.run(inPage.openFile, BIG.longFile);
  await phase(`${BIG.longFile} opened`);
} finally {
  await j.close();
}
console.log(loadLine());
