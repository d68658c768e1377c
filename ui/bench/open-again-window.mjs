// Diagnostic: the first open of a window against later ones. Each run starts
// a fresh window, opens the recent repository, goes back through the
// repository button and opens it again, OPENS times in all, and prints per
// open the click-to-rows time, the longest frame interval in the 3 s after
// the click and the frame gaps over 34 ms (start after the click + length).
// A benchmark build adds the workspace's and the diff's React commits in the
// first 400 ms (ms after the click: w/d for workspace/diff, m/u/n for mount,
// update, nested update, then the commit's ms).
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/open-again-window.mjs BUILD_DIR [runs] [opens]
// TAVRO_BENCH_OFF as in the benches.
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { frameGaps, loadLine } from "./diffview-run.mjs";
import { smallChangeRepo } from "./table-repos.mjs";
import * as table from "./table-page.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR open-again-window.mjs BUILD_DIR [runs] [opens]");
const runs = Number(process.argv[3] ?? 3);
const opens = Number(process.argv[4] ?? 3);
const repo = await smallChangeRepo(buildDir);

function commitsSince(since) {
  const phase = { mount: "m", update: "u", "nested-update": "n" };
  return (window.__tavroBench?.renders ?? [])
    .filter((r) => r.at >= since && r.at < since + 400 && (r.id === "workspace" || r.id === "diff"))
    .map((r) => `${(r.at - since).toFixed(0)}:${r.id[0]}${phase[r.phase] ?? r.phase}${r.ms.toFixed(0)}`)
    .join(",");
}

async function backToRecentList() {
  document.querySelector('[data-testid="repo-button"]').click();
  while (!document.querySelector('[data-screen="welcome"]')) await new Promise((r) => setTimeout(r, 20));
  // The home screen's own first frames settle before the next click.
  await new Promise((r) => setTimeout(r, 1500));
}

for (let run = 0; run < runs; run++) {
  const j = await startJourney({ recent: [repo] });
  try {
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    await j.run(table.installBenchHook, (process.env.TAVRO_BENCH_OFF ?? "").split(",").filter(Boolean));
    const idle = await j.run(table.idleIntervals, 1500);
    console.log(`--- run ${run} (${loadLine()}); idle page's longest frame interval ${Math.max(...idle).toFixed(0)} ms`);
    for (let k = 0; k < opens; k++) {
      const open = await j.run(table.openRecentToRows, basename(repo), { ms: 3000 });
      const gaps = frameGaps(open.intervals);
      const commits = await j.run(commitsSince, open.start);
      console.log(
        `open ${k + 1}: rows ${open.rows.toFixed(0)} ms, longest frame ${Math.max(...open.intervals).toFixed(0)} ms, gaps [${gaps.join(" ")}]${commits ? `, commits [${commits}]` : ""}`,
      );
      if (k + 1 < opens) await j.run(backToRecentList);
    }
  } finally {
    await j.close();
  }
}
