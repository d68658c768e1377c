// The welcome screen in the real window (tavro_app --automation under Xvfb):
//  - start-up to the "Recent" list painted, with 20 recent repositories of
//    10,000 files each (kept in BUILD_DIR/bench-repos/recents), beside the
//    sum of `git status --porcelain` over the same roots;
//  - start-up to the first screen painted in the stored theme, with every
//    frame of the X screen captured from the start and none in another theme.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/welcome-window.mjs BUILD_DIR
import { execFile, execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { startJourney } from "../test/window/support/journey.mjs";
import { launchApp, startXvfb } from "../test/window/support/webdriver.mjs";

const REPOS = 20;
const FILES = 10_000;
const RUNS = Number(process.env.TAVRO_BENCH_RUNS || 5);
const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR welcome-window.mjs BUILD_DIR");
const app = join(buildDir, "bin", "tavro_app");
const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));

const gitEnv = {
  ...process.env,
  GIT_AUTHOR_NAME: "B",
  GIT_AUTHOR_EMAIL: "b@example.com",
  GIT_COMMITTER_NAME: "B",
  GIT_COMMITTER_EMAIL: "b@example.com",
  GIT_CONFIG_NOSYSTEM: "1",
};
const git = (dir, ...args) => execFileSync("git", ["-C", dir, ...args], { env: gitEnv, maxBuffer: 64 << 20 });

/** 20 repositories of 10,000 files in 100 folders; every other one has an uncommitted change. */
function recentRepos() {
  const top = join(buildDir, "bench-repos", "recents");
  const roots = [];
  for (let r = 0; r < REPOS; r++) {
    const dir = join(top, `repo-${String(r).padStart(2, "0")}`);
    roots.push(dir);
    const marker = join(dir, ".git", "tavro-bench-files");
    if (existsSync(marker) && readFileSync(marker, "utf8") === String(FILES)) continue;
    rmSync(dir, { recursive: true, force: true });
    for (let f = 0; f < FILES; f++) {
      const folder = join(dir, `pkg${f % 100}`);
      if (f < 100) mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, `file${f}.ts`), `export const value${f} = ${f};\n`);
    }
    git(dir, "init", "-q", "-b", "main");
    git(dir, "add", "-A");
    git(dir, "commit", "-q", "-m", "files");
    writeFileSync(marker, String(FILES));
  }
  for (const [r, dir] of roots.entries()) writeFileSync(join(dir, "pkg0", "file0.ts"), r % 2 ? "export const value0 = -1;\n" : "export const value0 = 0;\n");
  return roots;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0)} ms`;

async function gitStatusSum(roots) {
  let total = 0;
  for (const root of roots) {
    const t = performance.now();
    await run("git", ["-C", root, "status", "--porcelain"], { env: gitEnv, maxBuffer: 64 << 20 });
    total += performance.now() - t;
  }
  return total;
}

/** A HOME whose page has finished onboarding and stores `themeId`, with `recent` as its recent list. */
async function seededHome(recent, themeId) {
  const home = mkdtempSync(join(tmpdir(), "tavro-bench-welcome-"));
  const j = await startJourney({ recent, home, settings: { onboardingComplete: true, themeId } });
  await j.close();
  return home;
}

// In the page: resolves with the time (on the page's clock, since its time
// origin) of the first frame that shows `count` recent rows.
const RECENT_PAINTED = `const [count, done] = [arguments[0], arguments[arguments.length - 1]];
  const rows = () => document.querySelectorAll('[aria-label="Recent repositories"] button').length;
  const settle = () => requestAnimationFrame(() => done(performance.timeOrigin + performance.now()));
  if (rows() >= count) settle();
  else new MutationObserver((_, o) => { if (rows() >= count) { o.disconnect(); settle(); } }).observe(document, { childList: true, subtree: true });`;

const LOADED_AT = "const nav = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + nav.loadEventEnd;";

async function recentListBench(xvfb) {
  const roots = recentRepos();
  for (const root of roots) await run("git", ["-C", root, "status", "--porcelain"], { env: gitEnv }); // warm both alike
  const home = await seededHome(roots, "tokyo-night");
  const painted = [];
  const loaded = [];
  const command = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      const t = await launchApp({ app, xvfb, home, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "0" } });
      try {
        await t.driver.cmd("POST", "/timeouts", { script: 120000 });
        const at = await t.driver.executeAsync(RECENT_PAINTED, [REPOS]);
        painted.push(at - t.started);
        loaded.push((await t.driver.execute(LOADED_AT)) - t.started);
        command.push(
          await t.driver.executeAsync(`const done = arguments[arguments.length - 1]; const t = performance.now();
            window.__TAVRO_IPC__.invoke("list_recent_repos").then(() => done(performance.now() - t));`),
        );
      } finally {
        await t.close();
      }
    }
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  const gitRuns = [];
  for (let i = 0; i < RUNS; i++) gitRuns.push(await gitStatusSum(roots));
  console.log(`welcome, ${REPOS} recent repositories of ${FILES.toLocaleString("en")} files:`);
  console.log(`  start-up to the Recent list painted: median ${ms(median(painted))} (best ${ms(Math.min(...painted))}, ${RUNS} runs)`);
  console.log(`  of which start-up to the page's load: median ${ms(median(loaded))}`);
  console.log(`  list_recent_repos from the page:     median ${ms(median(command))}`);
  console.log(`  sum of git status --porcelain:       median ${ms(median(gitRuns))}   <- comparison`);
}

const GRUVBOX_BG = [29, 32, 33];
const BEFORE_SCRIPT_BG = [22, 22, 30]; // #16161e of the window and index.html
const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);

async function firstPaintBench(xvfb) {
  const home = await seededHome([], "gruvbox-dark");
  const times = [];
  const counts = { blank: 0, beforeScript: 0, stored: 0 };
  const others = new Set();
  let frameCount = 0;
  try {
    for (let i = 0; i < RUNS; i++) {
      // Every frame of the X screen from before the start until the welcome screen stands.
      const watcher = spawn(process.execPath, [join(here, "frame-watch.mjs"), xvfb.display], { stdio: ["ignore", "pipe", "inherit"] });
      let seen = "";
      watcher.stdout.on("data", (d) => (seen += d));
      await new Promise((r) => setTimeout(r, 300));
      let t;
      try {
        t = await launchApp({ app, xvfb, home, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "0" } });
        const at = await t.driver.executeAsync(`const done = arguments[arguments.length - 1];
          const shown = () => document.querySelector('[data-screen="welcome"]');
          const settle = () => requestAnimationFrame(() => done(performance.timeOrigin + performance.now()));
          if (shown()) settle(); else new MutationObserver((_, o) => { if (shown()) { o.disconnect(); settle(); } }).observe(document, { childList: true, subtree: true });`);
        times.push(at - t.started);
        // A capture of the whole screen can take seconds on a busy machine: let a few land on the painted UI.
        await new Promise((r) => setTimeout(r, 4000));
      } finally {
        watcher.kill();
        await t?.close();
      }
      const frames = seen
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line));
      frameCount += frames.length;
      // The title bar is black only once the UI has rendered (three pixels,
      // so no pattern of the bare X screen passes); the lower left corner
      // shows the page background alone.
      for (const [bar, bg] of frames) {
        if (bar.every((p) => same(p, [0, 0, 0]))) {
          if (same(bg, GRUVBOX_BG)) counts.stored++;
          else if (same(bg, [0, 0, 0]))
            counts.blank++; // the bare screen, no window yet
          else others.add(bg.join(","));
        } else counts[same(bg, BEFORE_SCRIPT_BG) ? "beforeScript" : "blank"]++;
      }
    }
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
  console.log(`first screen in the stored theme (Gruvbox Dark), the X screen captured throughout (${frameCount} captures in ${RUNS} runs):`);
  console.log(`  start-up to the welcome screen painted: median ${ms(median(times))} (${RUNS} runs)`);
  console.log(
    `  X screen frames: ${counts.blank} before the window, ${counts.beforeScript} window before the UI (#16161e), ${counts.stored} UI in the stored theme, ${others.size} UI colours of another theme   <- must be 0${others.size ? ": " + [...others].join(" ") : ""}`,
  );
  if (others.size > 0) process.exitCode = 1;
}

// With --repos it only builds (or finds) the repositories and prints their roots.
if (process.argv[3] === "--repos") {
  console.log(recentRepos().join("\n"));
  process.exit(0);
}

const xvfb = await startXvfb();
try {
  await recentListBench(xvfb);
  await firstPaintBench(xvfb);
} finally {
  xvfb.stop();
}
