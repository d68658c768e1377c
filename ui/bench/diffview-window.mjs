// The diff view in the real window: tavro_app --automation under Xvfb, driven
// by WebKitWebDriver through the window-journey harness, with a HOME and XDG
// folders of the bench's own whose recent list holds the generated
// repositories. Idle frames are taken beside every scroll, since without a
// GPU the display sets the frame rate.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/diffview-window.mjs BUILD_DIR
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { benchRepos } from "./diff-repos.mjs";
import { runChanges } from "./diffview-run.mjs";

const TARGETS = { firstRows: 150, longTask: 50, p95: null, idleP50: 1.1, idleP95: 1.3 };

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR diffview-window.mjs BUILD_DIR");
const repos = await benchRepos(buildDir);

/** Resident memory of `pid`'s descendants by program name, in MiB. */
function residentByName(pid) {
  const out = {};
  for (const { pid: p, name } of descendants(pid)) {
    try {
      const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, "utf8"))?.[1] ?? 0);
      out[name] = (out[name] ?? 0) + kb / 1024;
    } catch {}
  }
  return out;
}

await runChanges({
  engine: "window",
  targets: TARGETS,
  idle: true,
  names: { lockfile: basename(repos.lockfile), big: basename(repos.big) },
  subjects: { lockfile: "lockfile repository (5,048 lines)", big: "2,000-file diff" },
  async start(change) {
    const j = await startJourney({ recent: [repos[change]] });
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    const atStart = residentByName(j.driverPid);
    return {
      app: j,
      close: () => j.close(),
      memory() {
        const now = residentByName(j.driverPid);
        return [
          ["web process resident memory at the recent list", atStart.WebKitWebProces ?? null],
          ["web process resident memory after opening it and one file", now.WebKitWebProces ?? null],
          ["tavro_app resident memory after opening it", now.tavro_app ?? null],
        ];
      },
    };
  },
});
