// Where the web process's memory goes across the 2,000-file diff, phase by
// phase, in the real window: the diff answer up to its file list, the first
// (3,000-line) file's colours settling, a small file opened and scrolled the
// way bench_diff_window does, step by step, then the long file. Growth is over
// the recent list, split by kind of mapping. Options, each by its variable:
//   TAVRO_BENCH_NODES=1    counts the nodes the page adds while scrolling
//   TAVRO_BENCH_CHURN=1    allocates objects after the scrolling that live long
//                          enough for full collections to run: what the page
//                          holds only as garbage
//   TAVRO_BENCH_REST_MS=N  rests N ms more before the long file
//   TAVRO_BENCH_ANSWER_ONLY=1 only fetches the diff answer and holds it, with
//                          no review screen, then collects: what the hand-over
//                          itself leaves in the web process
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/diff-memory-window.mjs BUILD_DIR
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { benchRepos, BIG } from "./diff-repos.mjs";
import * as inPage from "./diffview-page.mjs";
import { BIG_FILE, loadLine, SCROLL_FRAMES, SCROLL_STEP } from "./diffview-run.mjs";
import { mappings } from "./smaps.mjs";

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
  const webPid = descendants(j.driverPid).find((p) => p.name === "WebKitWebProces")?.pid;
  const base = resident();
  const baseMaps = mappings(webPid);
  console.log(`web process at the recent list: ${base.toFixed(0)} MiB`);
  const phase = async (what, settleMs = 10_000) => {
    // Samples through the settling time: the peak, and where it settles.
    let peak = 0;
    for (let t = 0; t < settleMs; t += 1000) {
      peak = Math.max(peak, resident() - base);
      await sleep(1000);
    }
    const maps = mappings(webPid);
    const grown = Object.entries(maps.kinds)
      .map(([k, v]) => [k, v - (baseMaps.kinds[k] ?? 0)])
      .filter(([, v]) => Math.abs(v) >= 2);
    console.log(
      `${what}: growth peak ${peak.toFixed(0)} MiB, settled ${(resident() - base).toFixed(0)} MiB; by mapping ${JSON.stringify(Object.fromEntries(grown))}; biggest ${maps.biggest.join(", ")}`,
    );
  };
  if (process.env.TAVRO_BENCH_ANSWER_ONLY) {
    const files = await j.run(async (root) => {
      window.__benchHeld = await window.__TAVRO_IPC__.invoke("working_tree_diff", { root });
      window.__TAVRO_COLLECT__?.();
      return window.__benchHeld.files.length;
    }, repos.big);
    await phase(`the answer of ${files} files held alone`);
  } else {
    await j.run(inPage.openRecent, basename(repos.big), BIG_FILE);
    await phase("diff listed, its first file drawn");
    // The steps of measureFile one by one, as bench_diff_window takes them.
    await j.run(inPage.openFile, BIG_FILE);
    await phase(`${BIG_FILE} opened again`);
    for (const mode of ["unified", "split"]) {
      await j.run(inPage.setMode, mode);
      await j.run(inPage.frames, BIG_FILE, { frames: SCROLL_FRAMES });
      await phase(`${mode}: idle frames`);
      if (process.env.TAVRO_BENCH_NODES)
        await j.run(() => {
          window.__added = 0;
          const count = (n) => {
            window.__added++;
            for (const c of n.childNodes) count(c);
          };
          window.__obs = new MutationObserver((list) => {
            for (const m of list) for (const n of m.addedNodes) count(n);
          });
          window.__obs.observe(document.body, { subtree: true, childList: true });
        });
      await j.run(inPage.frames, BIG_FILE, { frames: SCROLL_FRAMES, step: SCROLL_STEP });
      if (process.env.TAVRO_BENCH_NODES) {
        const [added, elements] = await j.run(() => {
          window.__obs.disconnect();
          return [window.__added, document.getElementsByTagName("*").length];
        });
        console.log(`  ${mode}: ${added} nodes added while scrolling; ${elements} elements in the page after`);
      }
      await phase(`${mode}: scrolled`);
    }
    await j.run(inPage.setMode, "unified");
    await phase("back to unified");
    if (process.env.TAVRO_BENCH_REST_MS) await phase("rested longer", Number(process.env.TAVRO_BENCH_REST_MS));
    if (process.env.TAVRO_BENCH_CHURN) {
      // Objects that live across several rounds reach the old generation, so
      // full collections run, not only young ones: what is gone after them was garbage.
      for (let round = 0; round < 3; round++) {
        await j.run(async () => {
          let keep = [];
          for (let step = 0; step < 6; step++) {
            keep = [];
            for (let i = 0; i < 600000; i++) keep.push({ a: i, b: [i], c: "y" + i });
            await new Promise((r) => setTimeout(r, 200));
          }
          return keep.length;
        });
        await phase(`after churn ${round + 1}`);
      }
    }
    await j.run(inPage.openFile, BIG.longFile);
    await phase(`${BIG.longFile} opened`);
  }
} finally {
  await j.close();
}
console.log(loadLine());
