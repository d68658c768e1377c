// The diff view benchmark's scenario and report, shared by the engines. An
// engine adapter gives `run(fn, ...args)`: runs a function of
// diffview-page.mjs in the page and answers its JSON result.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { BIG, LOCKFILE } from "./diff-repos.mjs";
import * as inPage from "./diffview-page.mjs";

export const SCROLL_FRAMES = 300;
export const SCROLL_STEP = 40;

/**
 * One file, as a reader meets it: opened from the file list (through its
 * banner when it is large), `j` held when `hold`, then scrolled unified and
 * split. With `idle`, idle frames are taken beside each scroll.
 */
export async function measureFile(app, path, { hold = false, idle = false } = {}) {
  const out = { open: await app.run(inPage.openFile, path) };
  if (hold) out.hold = await app.run(inPage.holdKey, "j", { ms: 2000, rate: 30 });
  for (const mode of ["unified", "split"]) {
    // Today's preview has no split view and no mode toggle.
    if (!(await app.run(inPage.setMode, mode)) && mode === "split") continue;
    if (idle) out[mode + "Idle"] = frameStats(await app.run(inPage.frames, path, { frames: SCROLL_FRAMES }));
    out[mode] = frameStats(await app.run(inPage.frames, path, { frames: SCROLL_FRAMES, step: SCROLL_STEP }));
  }
  await app.run(inPage.setMode, "unified");
  return out;
}

function frameStats({ intervals, longestTask, rowsInPage }) {
  const s = [...intervals].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
  return { p50: at(0.5), p95: at(0.95), over33: s.filter((x) => x > 33).length, longest: s[s.length - 1], longestTask, rowsInPage };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x) => (x === null || x === undefined || Number.isNaN(x) ? "n/a" : x >= 100 ? x.toFixed(0) : x.toFixed(1));
const verdict = (ok) => (ok ? "met" : "NOT met");

/** The frame intervals over `over` ms, each as "START+LENGTH" (START counted from the first frame). */
export function frameGaps(intervals, over = 34) {
  const gaps = [];
  let t = 0;
  for (const x of intervals) {
    if (x > over) gaps.push(`${t.toFixed(0)}+${x.toFixed(0)}`);
    t += x;
  }
  return gaps;
}

/** The machine's load, in the words bench_core uses. */
export function loadLine() {
  return `nproc: ${execFileSync("nproc", { encoding: "utf8" }).trim()}, load average: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`;
}

/** CPU time of the threads of the web process under the driver `driverPid`, by name (digits folded), in ms. */
export function threadCpu(driverPid) {
  const pid = descendants(driverPid).find((p) => p.name === "WebKitWebProces").pid;
  const out = {};
  for (const t of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${t}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const name = stat.slice(stat.indexOf("(") + 1, close).replace(/\d+/g, "#");
      const f = stat.slice(close + 2).split(" ");
      out[name] = (out[name] ?? 0) + (Number(f[11]) + Number(f[12])) * 10;
    } catch {}
  }
  return out;
}
/** The CPU time each thread name spent between two readings of `threadCpu`, most first. */
export const cpuSince = (before, after) =>
  Object.entries(after)
    .map(([k, v]) => [k, v - (before[k] ?? 0)])
    .filter(([, v]) => v > 0)
    .sort((a, b) => b[1] - a[1]);

/**
 * Watches the threads of the app and its web process every 10 ms until
 * `stop()`, which answers one entry per poll in which any of them ran more
 * than 30% of the time: "ms since the start  A:thread%,W:thread%" (A the app,
 * W the web page). Tells a page waiting on the app or on its compositor from
 * a page busy itself.
 */
export function watchThreads(driverPid) {
  const threads = descendants(driverPid)
    .filter((p) => p.name === "tavro_app" || p.name === "WebKitWebProces")
    .flatMap((p) =>
      readdirSync(`/proc/${p.pid}/task`).map((t) => ({
        tag: `${p.name === "tavro_app" ? "A" : "W"}:${readFileSync(`/proc/${p.pid}/task/${t}/comm`, "utf8").trim()}`,
        path: `/proc/${p.pid}/task/${t}/schedstat`,
      })),
    );
  const ranNs = (t) => {
    try {
      return Number(readFileSync(t.path, "utf8").split(" ")[0]);
    } catch {
      return 0;
    }
  };
  const start = performance.now();
  const polls = [];
  const timer = setInterval(() => polls.push({ at: performance.now() - start, ran: threads.map(ranNs) }), 10);
  return {
    stop() {
      clearInterval(timer);
      const busy = [];
      for (let i = 1; i < polls.length; i++) {
        const ns = (polls[i].at - polls[i - 1].at) * 1e6;
        const parts = threads.flatMap((t, k) => {
          const share = (polls[i].ran[k] - polls[i - 1].ran[k]) / ns;
          return share > 0.3 ? [`${t.tag}${(share * 100).toFixed(0)}%`] : [];
        });
        if (parts.length) busy.push(`${polls[i].at.toFixed(0)} ${parts.join(",")}`);
      }
      return busy;
    },
  };
}

/** Prints one line per figure: the median over runs, every run's value, and the target's verdict. */
export class Report {
  constructor(engine) {
    this.engine = engine;
  }

  figure(subject, what, values, { unit = " ms", atMost = null, note = "" } = {}) {
    // `note` says why a figure is missing.
    const got = values.filter((v) => v !== null && v !== undefined);
    if (got.length === 0) {
      console.log(`${this.engine} ${subject}: ${what}: not measured${note ? ` (${note})` : ""}`);
      return;
    }
    const m = median(got);
    const runs = got.length > 1 ? ` (runs ${got.map(fmt).join(", ")})` : "";
    const target = atMost === null ? "" : `; target at most ${fmt(atMost)}${unit}: ${verdict(m <= atMost)}`;
    console.log(`${this.engine} ${subject}: ${what}: median ${fmt(m)}${unit}${runs}${target}`);
  }

  /** The figures of `measureFile` over several runs. `targets` holds the engine's limits. */
  file(subject, runs, targets) {
    if (runs.length === 0) return;
    const open = runs.map((r) => r.open);
    if (open.some((o) => o.banner !== null)) {
      this.figure(
        subject,
        "click on the file to the large-file banner",
        open.map((o) => o.banner),
      );
      this.figure(
        subject,
        '"Render anyway" to first painted rows',
        open.map((o) => o.fromRenderAnyway?.rows),
        { atMost: targets.renderAnyway ?? targets.firstRows },
      );
      this.figure(
        subject,
        '"Render anyway" to first painted coloured rows',
        open.map((o) => o.fromRenderAnyway?.coloured),
      );
    } else {
      this.figure(
        subject,
        "click on the file to first painted rows",
        open.map((o) => o.rows),
        { atMost: targets.firstRows },
      );
      this.figure(
        subject,
        "click on the file to first painted coloured rows",
        open.map((o) => o.coloured),
      );
    }
    if (open[0].longestTask !== null)
      this.figure(
        subject,
        "longest main-thread task while opening (Long Tasks)",
        open.map((o) => o.longestTask),
        { atMost: targets.longTask },
      );
    this.figure(
      subject,
      "longest gap between animation frames while opening",
      open.map((o) => o.longestFrameGap),
      { atMost: open[0].longestTask === null ? targets.longTask : null },
    );
    this.figure(
      subject,
      "rows in the page after opening",
      open.map((o) => o.rowsInPage),
      { unit: "" },
    );
    for (const mode of ["unified", "split"]) {
      const scroll = runs.map((r) => r[mode]).filter(Boolean);
      const what = `${SCROLL_FRAMES} frames scrolling ${mode} ${SCROLL_STEP} px a frame`;
      if (scroll.length === 0) {
        this.figure(subject, what, [], { note: "the view has no split mode" });
        continue;
      }
      this.figure(
        subject,
        `${what}, p50 frame interval`,
        scroll.map((s) => s.p50),
      );
      this.figure(
        subject,
        `${what}, p95 frame interval`,
        scroll.map((s) => s.p95),
        { atMost: targets.p95 },
      );
      this.figure(
        subject,
        `${what}, frames over 33 ms`,
        scroll.map((s) => s.over33),
        { unit: "" },
      );
      this.figure(
        subject,
        `${what}, longest frame interval`,
        scroll.map((s) => s.longest),
      );
      if (scroll[0].longestTask !== null)
        this.figure(
          subject,
          `${what}, longest task`,
          scroll.map((s) => s.longestTask),
          { atMost: targets.longTask },
        );
      this.figure(
        subject,
        `${what}, rows in the page at most`,
        scroll.map((s) => s.rowsInPage),
        { unit: "" },
      );
      const idle = runs.map((r) => r[mode + "Idle"]).filter(Boolean);
      if (idle.length === scroll.length && idle.length > 0) {
        this.figure(
          subject,
          `idle frames beside ${mode}, p50`,
          idle.map((s) => s.p50),
        );
        this.figure(
          subject,
          `idle frames beside ${mode}, p95`,
          idle.map((s) => s.p95),
        );
        const ratio = (q) => scroll.map((s, i) => s[q] / idle[i][q]);
        this.figure(subject, `${mode} scrolling p50 as a ratio of idle`, ratio("p50"), { unit: "x", atMost: targets.idleP50 });
        this.figure(subject, `${mode} scrolling p95 as a ratio of idle`, ratio("p95"), { unit: "x", atMost: targets.idleP95 });
      }
    }
    const hold = runs.map((r) => r.hold).filter(Boolean);
    if (hold.length === 0) return;
    if (!hold[0].cursor) {
      this.figure(subject, "j held 2 s", [], { note: "the view draws no cursor" });
      return;
    }
    this.figure(
      subject,
      "j held 2 s at 30/s: keys sent",
      hold.map((h) => h.keys),
      { unit: "" },
    );
    this.figure(
      subject,
      "j held 2 s at 30/s: rows the cursor moved",
      hold.map((h) => h.moved),
      { unit: "" },
    );
    this.figure(
      subject,
      "j held 2 s at 30/s: frames per key",
      hold.map((h) => h.frames / h.keys),
      { unit: "" },
    );
    this.figure(
      subject,
      "j held 2 s at 30/s: cursor rows behind the keys at most",
      hold.map((h) => h.maxLag),
      { unit: "" },
    );
    this.figure(
      subject,
      "j held 2 s at 30/s: frames with the cursor over one key behind",
      hold.map((h) => h.laggingFrames),
      { unit: "" },
    );
    this.figure(
      subject,
      "j held 2 s at 30/s: last key to the cursor on its row",
      hold.map((h) => h.catchUpMs),
      { note: "the cursor never got there within 3 s" },
    );
    const kept = hold.every((h) => h.moved === h.keys && h.maxLag <= 1);
    console.log(
      `${this.engine} ${subject}: j held 2 s: the cursor ${kept ? "keeps up (never more than the key in flight behind)" : "falls behind"} in ${hold.length} runs`,
    );
  }
}

/** A typical file of the 2,000-file change: a few hunks, colours in a common grammar. */
export const BIG_FILE = "pkg00/mod0/file0.ts";

/**
 * Both changes, TAVRO_BENCH_RUNS times each (3 by default; TAVRO_BENCH_ONLY=
 * lockfile or big measures one; TAVRO_BENCH_CSS is added to each page). `start(change)` answers a fresh page at the
 * recent list holding that change: { app, close(), memory() answering
 * [what, MiB] pairs, afterLong?(run) }. `names` are the recent list's entries.
 */
export async function runChanges({ engine, targets, names, subjects, start, idle = false }) {
  const runs = Number(process.env.TAVRO_BENCH_RUNS || 3);
  const count = (change) => (!process.env.TAVRO_BENCH_ONLY || process.env.TAVRO_BENCH_ONLY === change ? runs : 0);
  const report = new Report(engine);
  const session = async (change, body) => {
    const s = await start(change);
    try {
      // TAVRO_BENCH_CSS adds a style sheet: a way to try a fix's effect before making it.
      if (process.env.TAVRO_BENCH_CSS) await s.app.run(inPage.addStyle, process.env.TAVRO_BENCH_CSS);
      return await body(s);
    } finally {
      await s.close();
    }
  };

  const lock = [];
  for (let run = 0; run < count("lockfile"); run++) {
    lock.push(
      await session("lockfile", async ({ app }) => {
        await app.run(inPage.openRecent, names.lockfile, LOCKFILE);
        return measureFile(app, LOCKFILE, { idle });
      }),
    );
  }
  report.file(subjects.lockfile, lock, targets);
  console.log(`${engine}: ${loadLine()}`);

  const small = [];
  const long = [];
  const load = [];
  const memory = [];
  for (let run = 0; run < count("big"); run++) {
    await session("big", async (s) => {
      load.push(await s.app.run(inPage.openRecent, names.big, BIG_FILE));
      small.push(await measureFile(s.app, BIG_FILE, { idle }));
      memory.push(await s.memory());
      long.push(await measureFile(s.app, BIG.longFile, { hold: true, idle }));
      await s.afterLong?.(run);
    });
  }
  if (load.length) {
    report.figure(subjects.big, "click on the repository to its file list (diff loaded and listed)", load);
    report.file(`${subjects.big} ${BIG_FILE}`, small, targets);
    report.file(`${subjects.big} ${BIG.longFile} (3,000 lines)`, long, targets);
    // An entry may carry its own unit and target: [what, value, { unit, atMost }].
    memory[0].forEach(([what, , options], i) =>
      report.figure(
        subjects.big,
        what,
        memory.map((m) => m[i][1]),
        { unit: what.includes("DOM nodes") ? "" : " MiB", ...options },
      ),
    );
  }
  console.log(`${engine}: ${loadLine()}`);
}
