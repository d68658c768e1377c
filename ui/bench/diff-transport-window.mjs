// What carrying the 2,000-file diff's answer costs the web process, with
// nothing drawn: the window stays at the recent list while a script in the
// page asks the bridge for the answer and keeps one stage of it, read once
// the process has rested. Each stage runs in a window of its own.
//   raw:    the parts as the page world receives them, unparsed
//   parsed: the value __TAVRO_IPC__.invoke resolves with, kept
//   listed: as parsed, every file's lists read once
//   none:   the value dropped at once (what stays after the call)
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/diff-transport-window.mjs BUILD_DIR [STAGE...]
import { readFileSync } from "node:fs";
import { startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { benchRepos } from "./diff-repos.mjs";
import { loadLine } from "./diffview-run.mjs";
import { mappings } from "./smaps.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR diff-transport-window.mjs BUILD_DIR [STAGE...]");
const stages = process.argv.slice(3).length ? process.argv.slice(3) : ["raw", "parsed", "listed", "none"];
const repos = await benchRepos(buildDir);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function webPid(driverPid) {
  return descendants(driverPid).find((p) => p.name === "WebKitWebProces")?.pid;
}
const rssMiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;

/** The reading once it stayed within 2 MiB for 3 s (at least 5 s, at most 20 s). */
async function rested(pid) {
  const seen = [];
  const start = Date.now();
  for (;;) {
    await sleep(500);
    seen.push({ at: Date.now(), mib: rssMiB(pid) });
    const recent = seen.filter((s) => s.at >= Date.now() - 3000).map((s) => s.mib);
    const steady = seen[0].at <= Date.now() - 3000 && Math.max(...recent) - Math.min(...recent) <= 2;
    if ((Date.now() - start >= 5000 && steady) || Date.now() - start >= 20000) return seen.at(-1).mib;
  }
}

// Runs in the page: asks for the answer and keeps the stage asked for in window.__kept.
function take(stage, root, done) {
  if (stage === "raw") {
    // A call of its own, answered as the bridge answers any: the parts stay unjoined.
    const id = 9_000_000_000;
    const parts = [];
    document.addEventListener("tavro:ipc-part:" + id, (e) => parts.push(e.detail));
    document.addEventListener(
      "tavro:ipc-response:" + id,
      (e) => {
        window.__kept = e.detail === "#parts" ? parts : [e.detail];
        done(window.__kept.reduce((n, p) => n + p.length, 0));
      },
      { once: true },
    );
    const message = JSON.stringify({ cmd: "working_tree_diff", args: { root } });
    document.dispatchEvent(new CustomEvent("tavro:ipc-request", { detail: id + " " + message }));
    return;
  }
  window.__TAVRO_IPC__.invoke("working_tree_diff", { root }).then(
    (value) => {
      if (stage === "listed") for (const f of value.files) void f.hunks.length;
      if (stage !== "none") window.__kept = value;
      done(value.files.length);
    },
    (e) => done("failed: " + e),
  );
}

console.log(loadLine());
for (const stage of stages) {
  const j = await startJourney({ recent: [repos.big] });
  try {
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    const pid = webPid(j.driverPid);
    const base = await rested(pid);
    const baseMaps = mappings(pid);
    const got = await j.driver.executeAsync(`const [s, r, done] = arguments; (${take.toString()})(s, r, done);`, [stage, repos.big]);
    const at = rssMiB(pid);
    const after = await rested(pid);
    const maps = mappings(pid);
    const grown = Object.fromEntries(
      Object.entries(maps.kinds)
        .map(([k, v]) => [k, v - (baseMaps.kinds[k] ?? 0)])
        .filter(([, v]) => Math.abs(v) >= 2),
    );
    console.log(
      `${stage}: got ${got}; base ${base.toFixed(0)} MiB, at once +${(at - base).toFixed(0)}, rested +${(after - base).toFixed(0)} MiB; grown by kind ${JSON.stringify(grown)}; biggest ${maps.biggest.join(", ")}`,
    );
  } finally {
    await j.close();
  }
}
console.log(loadLine());
