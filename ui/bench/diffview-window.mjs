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

const REST_MIN_MS = 5_000;
const REST_MAX_MS = 20_000;
const REST_STEADY_MS = 3_000;
const REST_STEADY_MIB = 2;

/**
 * The memory once no input has come for at least REST_MIN_MS and the web
 * process's reading stayed within REST_STEADY_MIB for REST_STEADY_MS (or
 * REST_MAX_MS passed): timers and collections triggered by the last input have run.
 */
async function restedResident(pid) {
  const started = Date.now();
  const seen = [];
  for (;;) {
    await new Promise((r) => setTimeout(r, 500));
    const now = residentByName(pid);
    seen.push({ at: Date.now(), now });
    const recent = seen.filter((s) => s.at >= Date.now() - REST_STEADY_MS).map((s) => s.now.WebKitWebProces ?? 0);
    const steady = seen[0].at <= Date.now() - REST_STEADY_MS && Math.max(...recent) - Math.min(...recent) <= REST_STEADY_MIB;
    if ((Date.now() - started >= REST_MIN_MS && steady) || Date.now() - started >= REST_MAX_MS) return now;
  }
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
      // Read twice: at once after the scrolling and key repeat, and once the
      // screen has rested (no input) until the reading is steady, which is
      // what the process holds at rest. The target is on the rested reading.
      async memory() {
        const now = residentByName(j.driverPid);
        const rested = await restedResident(j.driverPid);
        const answer = largestAnswer() / 2 ** 20;
        const growth = (then) => {
          const grown = then.WebKitWebProces - atStart.WebKitWebProces;
          return Number.isFinite(grown) ? grown / answer : null;
        };
        return [
          ["web process resident memory at the recent list", atStart.WebKitWebProces ?? null],
          ["web process resident memory after opening it and one file, at once", now.WebKitWebProces ?? null],
          ["web process resident memory after opening it and one file, at rest", rested.WebKitWebProces ?? null],
          ["tavro_app resident memory after opening it, at rest", rested.tavro_app ?? null],
          ["the diff answer handed to the page", answer],
          ["web process growth as a multiple of the diff answer, at once", growth(now), { unit: "x" }],
          ["web process growth as a multiple of the diff answer, at rest", growth(rested), { unit: "x", atMost: GROWTH_PER_ANSWER }],
        ];
      },
    };
  },
});
