// The web process's memory over a working session in the real window: a
// 300-file repository that an agent keeps editing (one to five files every
// 0.3-2 s, a commit now and then, a rename, a 50-file burst each minute) while
// a reader moves, marks files viewed, comments, searches and opens the
// palette. The web process is sampled every 30 s; printed are the slope from
// minute 2 and what a full collection at rest leaves, at minute 2 and at the end.
//   TAVRO_BENCH_MINUTES=N   the session's length (16 by default)
//   TAVRO_BENCH_READER=0    nobody at the window: the agent alone
//   TAVRO_BENCH_ACTIONS=a,b the reader's moves left in (open, move, mark,
//                           comment, search, palette, scroll)
//   TAVRO_BENCH_PROBE=1     each sample also counts the page's token style
//                           sheets, elements and highlighter workers started,
//                           splits the web process by kind of mapping, and in
//                           a build with VITE_TAVRO_BENCH=1 reads the token caches
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/session-memory-window.mjs BUILD_DIR
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { promisify } from "node:util";
import { Keys, startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { gitEnv } from "./diff-repos.mjs";
import { loadLine } from "./diffview-run.mjs";
import { mappings } from "./smaps.mjs";

const MINUTES = Number(process.env.TAVRO_BENCH_MINUTES || 16);
const READER = process.env.TAVRO_BENCH_READER !== "0";
const PROBE = process.env.TAVRO_BENCH_PROBE === "1";
const FILES = 300;
const SAMPLE_MS = 30_000;
const FROM_MINUTE = 2;
// From minute 2 the web process may grow by at most this much a minute.
const SLOPE_MIB_PER_MINUTE = 2;
const REST_MS = 10_000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);

// A fixed seed: every run edits the same way.
let seed = 0x2545f491;
const random = () => {
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) / 2 ** 32;
};
const between = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
const pick = (list) => list[Math.floor(random() * list.length)];

const MAKERS = {
  ts: (f, n, r) => `export function step${f}_${n}(value: number, label = "r${r}"): number { return value * ${n} + ${r}; }`,
  py: (f, n, r) => `def step_${f}_${n}(value: int, label: str = "r${r}") -> int:  # revision ${r}`,
  rs: (f, n, r) => `pub fn step_${f}_${n}(value: u64) -> Result<u64, String> { Ok(value.wrapping_mul(${n}) + ${r}) }`,
  go: (f, n, r) => `func step${f}x${n}(value int) (int, error) { return value*${n} + ${r}, nil } // r${r}`,
  md: (f, n, r) => `- Item **${n}** of file ${f}: \`step(${n})\` returns ${r}; see [note ${n}](#n${n})`,
};
const EXTS = Object.keys(MAKERS);

/** The 300 files, committed, in a repository of the bench's own; `git(...)` runs in it. */
function makeRepository() {
  const dir = mkdtempSync(join(tmpdir(), "tavro-session-"));
  const files = [];
  for (let f = 0; f < FILES; f++) {
    const ext = EXTS[f % EXTS.length];
    const path = `pkg${String(f % 12).padStart(2, "0")}/mod${f % 5}/file${f}.${ext}`;
    const lines = Array.from({ length: between(60, 400) }, (_, n) => MAKERS[ext](f, n, n));
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), lines.join("\n") + "\n");
    files.push({ path, ext, f, lines });
  }
  const env = gitEnv(dir);
  const git = (...args) => run("git", ["-C", dir, ...args], { env });
  return { dir, files, git };
}

/** The agent: edits, commits, renames and bursts until `stop()`; counts what it did. */
function startAgent(repo) {
  const done = { edits: 0, commits: 0, renames: 0, bursts: 0, failed: 0 };
  let revision = 1000;
  let stopped = false;
  let paused = false;
  const edit = (file) => {
    const { lines } = file;
    const at = between(0, Math.max(0, lines.length - 1));
    const make = () => MAKERS[file.ext](file.f, between(0, 999), revision++);
    const op = random();
    if (op < 0.5) lines[at] = make();
    else if (op < 0.85) lines.splice(at, 0, ...Array.from({ length: between(1, 6) }, make));
    else if (lines.length > 20) lines.splice(at, between(1, 3));
    writeFileSync(join(repo.dir, file.path), lines.join("\n") + "\n");
    done.edits++;
  };
  const rename = async () => {
    const file = pick(repo.files);
    const to = file.path.replace(/file(\d+)/, (_, n) => `file${n}r${revision++}`);
    await repo.git("add", "-A");
    await repo.git("commit", "-q", "--allow-empty", "-m", `before renaming ${file.path}`);
    mkdirSync(dirname(join(repo.dir, to)), { recursive: true });
    renameSync(join(repo.dir, file.path), join(repo.dir, to));
    await repo.git("add", "-A");
    file.path = to;
    done.renames++;
  };
  const step = async (what) => {
    try {
      await what();
    } catch {
      done.failed++;
    }
  };
  const loop = (async () => {
    const started = Date.now();
    let nextCommit = started + between(15_000, 30_000);
    let nextRename = started + between(30_000, 60_000);
    let nextBurst = started + 60_000;
    while (!stopped) {
      await sleep(between(300, 2000));
      if (stopped) break;
      if (paused) continue;
      const now = Date.now();
      if (now >= nextBurst) {
        for (let i = 0; i < 50; i++) edit(pick(repo.files));
        done.bursts++;
        nextBurst += 60_000;
      } else {
        for (let i = between(1, 5); i > 0; i--) edit(pick(repo.files));
      }
      if (now >= nextCommit) {
        nextCommit = now + between(15_000, 30_000);
        await step(async () => {
          await repo.git("add", "-A");
          await repo.git("commit", "-q", "--allow-empty", "-m", `agent commit ${done.commits}`);
          done.commits++;
        });
      }
      if (now >= nextRename) {
        nextRename = now + between(30_000, 60_000);
        await step(rename);
      }
    }
  })();
  return {
    done,
    pause: (on) => (paused = on),
    async stop() {
      stopped = true;
      await loop;
    },
  };
}

/** The reader's moves, by keyboard and mouse, as in the window; each may miss (the agent moved things), which is counted. */
function readerActions(j) {
  const d = j.driver;
  const visibleFiles = () =>
    d.execute("return [...document.querySelectorAll('[data-testid=\"file-tree\"] [data-path]')].map((e) => e.getAttribute('data-path'))");
  const waitUntil = async (script, ms = 3000) => {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (await d.execute(script)) return true;
      await sleep(50);
    }
    return false;
  };
  const toDiff = async () => {
    // Keys act on the diff once the focus left the tree's buttons and inputs.
    await d.execute("document.activeElement?.blur?.()");
  };
  let words = 0;
  return {
    async open() {
      const paths = await visibleFiles();
      if (paths.length) await j.pickFile(pick(paths));
    },
    async move() {
      await toDiff();
      const moves = [["j", "j", "j", "j"], ["]c"], ["}", "}"], ["G"], ["gg"], ["k", "k"], ["10j"]];
      await j.keys(...pick(moves));
    },
    async mark() {
      await toDiff();
      await j.keys("v");
    },
    async comment() {
      await toDiff();
      await j.keys("j", "c");
      if (!(await waitUntil("return document.activeElement?.name === 'comment-body'"))) return j.keys(Keys.Escape);
      await j.keys(`Please look at this again (${++words}).`);
      await j.chord(Keys.Control, Keys.Enter);
    },
    async search() {
      await toDiff();
      await j.keys("/", `step${between(0, 9)}`, Keys.Enter, "n", "n");
      await j.keys(Keys.Escape);
    },
    async palette() {
      await j.chord(Keys.Control, "k");
      if (await waitUntil("return document.activeElement?.id === 'command-palette-input'")) {
        await j.keys(pick(["file1", "pkg0", "mod3", "view"]));
        await sleep(300);
      }
      await j.keys(Keys.Escape);
    },
    async scroll() {
      const at = await d.execute(
        "const r = document.querySelector('[data-testid=\"diff-scroll\"]')?.getBoundingClientRect(); return r ? [r.left + r.width / 2, r.top + r.height / 2] : null",
      );
      if (!at) return;
      const wheel = { type: "scroll", origin: "viewport", x: Math.round(at[0]), y: Math.round(at[1]), deltaX: 0, deltaY: between(-600, 900), duration: 200 };
      await d.cmd("POST", "/actions", { actions: [{ type: "wheel", id: "wheel", actions: [wheel] }] });
      await d.cmd("DELETE", "/actions");
    },
  };
}
const WEIGHTS = { open: 4, move: 5, mark: 2, comment: 1, search: 2, palette: 1, scroll: 3 };
// TAVRO_BENCH_ACTIONS=open,move leaves the reader only those moves: which of them the memory follows.
const ONLY = (process.env.TAVRO_BENCH_ACTIONS || "").split(",").filter(Boolean);

function memoryOf(pid) {
  const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
  const pss = Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0) / 1024;
  return { rss, pss };
}

/** What the page holds that may grow: token style sheets and their rules, elements, and a benchmark build's cache counts. */
function pageCounts() {
  const sheets = [...document.querySelectorAll("style[data-token-colours]")];
  return {
    tokenSheets: sheets.length,
    tokenRules: sheets.reduce((n, s) => n + (s.sheet?.cssRules.length ?? 0), 0),
    styleElements: document.querySelectorAll("style").length,
    elements: document.getElementsByTagName("*").length,
    caches: window.__tavroBenchStats?.() ?? null,
    workers: window.__workers ?? null,
  };
}

/** Least squares slope of `ys` over `xs`. */
function slope(xs, ys) {
  const n = xs.length;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return den === 0 ? NaN : num / den;
}

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR session-memory-window.mjs BUILD_DIR");
console.log(loadLine());
const repo = makeRepository();
await repo.git("init", "-q", "-b", "main");
await repo.git("add", "-A");
await repo.git("commit", "-q", "-m", "base");
const j = await startJourney({ recent: [repo.dir] });
const agent = startAgent(repo);
try {
  await j.driver.cmd("POST", "/timeouts", { script: 300000 });
  const processes = () => descendants(j.driverPid);
  const webPid = processes().find((p) => p.name === "WebKitWebProces")?.pid;
  const appPid = processes().find((p) => p.name === "tavro_app")?.pid;
  // The agent's first edits give the working tree a change to open.
  await sleep(3000);
  await j.openRecent(basename(repo.dir));
  await j.waitForRows();
  if (PROBE)
    await j.driver.execute(
      "const W = window.Worker; window.__workers = 0; window.Worker = class extends W { constructor(...a) { super(...a); window.__workers++; } };",
    );
  const reader = readerActions(j);
  const actions = Object.entries(WEIGHTS)
    .filter(([name]) => ONLY.length === 0 || ONLY.includes(name))
    .flatMap(([name, w]) => Array(w).fill(name));
  const misses = {};
  const samples = [];
  const collected = [];
  const started = Date.now();
  const minutes = () => (Date.now() - started) / 60_000;
  const sample = async () => {
    const at = minutes();
    const web = memoryOf(webPid);
    const app = memoryOf(appPid);
    const counts = PROBE ? { ...(await j.run(pageCounts)), maps: mappings(webPid).kinds } : null;
    samples.push({ at, web, app });
    console.log(
      `  ${at.toFixed(1)} min: web process ${web.rss.toFixed(0)} MiB resident (${web.pss.toFixed(0)} proportional), tavro_app ${app.rss.toFixed(0)} MiB${counts ? `; ${JSON.stringify(counts)}` : ""}`,
    );
  };
  /** Stops the agent's edits for a rest, then has the page run a full collection; what the web process holds then. */
  const collectAtRest = async (what) => {
    agent.pause(true);
    await sleep(REST_MS);
    await j.run(() => window.__TAVRO_COLLECT__?.());
    await sleep(2000);
    const web = memoryOf(webPid);
    collected.push({ at: minutes(), web });
    console.log(`  ${what}: web process ${web.rss.toFixed(0)} MiB resident (${web.pss.toFixed(0)} proportional) after a full collection at rest`);
    agent.pause(false);
  };
  console.log(`session of ${MINUTES} min, ${READER ? "a reader at the window" : "nobody at the window"}, ${FILES} files`);
  let nextSample = 0;
  let collectedEarly = false;
  while (minutes() < MINUTES) {
    if (Date.now() - started >= nextSample) {
      await sample();
      nextSample += SAMPLE_MS;
    }
    if (!collectedEarly && minutes() >= FROM_MINUTE) {
      collectedEarly = true;
      await collectAtRest(`minute ${FROM_MINUTE}`);
    }
    if (!READER) {
      await sleep(500);
      continue;
    }
    const name = pick(actions);
    try {
      await reader[name]();
    } catch {
      misses[name] = (misses[name] ?? 0) + 1;
      await j.keys(Keys.Escape).catch(() => {});
    }
    await sleep(between(700, 2500));
  }
  await sample();
  await agent.stop();
  await collectAtRest("the end");

  const from = samples.filter((s) => s.at >= FROM_MINUTE);
  const perMinute = (key) =>
    slope(
      from.map((s) => s.at),
      from.map((s) => s.web[key]),
    );
  const appSlope = slope(
    from.map((s) => s.at),
    from.map((s) => s.app.rss),
  );
  const [early, late] = collected;
  const retained = (late.web.rss - early.web.rss) / (late.at - early.at);
  console.log(`agent: ${JSON.stringify(agent.done)}; reader misses: ${JSON.stringify(misses)}`);
  const verdict = (value, limit) => (value <= limit ? "ok" : `over ${limit}`);
  console.log(
    `web process growth from minute ${FROM_MINUTE}: ${perMinute("rss").toFixed(1)} MiB/min resident, ${verdict(perMinute("rss"), SLOPE_MIB_PER_MINUTE)}`,
  );
  console.log(`web process growth from minute ${FROM_MINUTE}: ${perMinute("pss").toFixed(1)} MiB/min proportional`);
  console.log(
    `web process after a full collection at rest: ${early.web.rss.toFixed(0)} MiB at minute ${early.at.toFixed(1)}, ${late.web.rss.toFixed(0)} MiB at minute ${late.at.toFixed(1)}: ${retained.toFixed(1)} MiB/min`,
  );
  console.log(`tavro_app growth from minute ${FROM_MINUTE}: ${appSlope.toFixed(1)} MiB/min resident`);
} finally {
  await agent.stop();
  await j.close();
  rmSync(repo.dir, { recursive: true, force: true });
}
console.log(loadLine());
