// The diff view in the real window: tavro_app --automation under Xvfb, driven
// by WebKitWebDriver through the window-journey harness, with a HOME and XDG
// folders of the bench's own whose recent list holds the generated
// repositories. Idle frames are taken beside every scroll, since without a
// GPU the display sets the frame rate.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/diffview-window.mjs BUILD_DIR
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { benchRepos } from "./diff-repos.mjs";
import { runChanges } from "./diffview-run.mjs";

const TARGETS = { firstRows: 150, renderAnyway: 200, longTask: 50, p95: null, idleP50: 1.1, idleP95: 1.3 };
// The web process may grow by at most this multiple of the diff answer it was handed.
const GROWTH_PER_ANSWER = 3;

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
    // Each answer's size is logged as it leaves the back end ("BYTES EPOCH-MS" lines).
    const logDir = mkdtempSync(join(tmpdir(), "tavro-answers-"));
    const log = join(logDir, "answers.log");
    const j = await startJourney({ recent: [repos[change]], env: { TAVRO_TEST_ANSWER_LOG: log } });
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    const atStart = residentByName(j.driverPid);
    const largestAnswer = () =>
      Math.max(
        ...readFileSync(log, "utf8")
          .trim()
          .split("\n")
          .map((l) => Number(l.split(" ")[0])),
      );
    return {
      app: j,
      close: async () => {
        await j.close();
        rmSync(logDir, { recursive: true, force: true });
      },
      memory() {
        const now = residentByName(j.driverPid);
        const answer = largestAnswer() / 2 ** 20;
        const grown = now.WebKitWebProces - atStart.WebKitWebProces;
        return [
          ["web process resident memory at the recent list", atStart.WebKitWebProces ?? null],
          ["web process resident memory after opening it and one file", now.WebKitWebProces ?? null],
          ["tavro_app resident memory after opening it", now.tavro_app ?? null],
          ["the diff answer handed to the page", answer],
          ["web process growth as a multiple of the diff answer", Number.isFinite(grown) ? grown / answer : null, { unit: "x", atMost: GROWTH_PER_ANSWER }],
        ];
      },
    };
  },
});
