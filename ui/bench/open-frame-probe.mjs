// Diagnostic: the frames after a click on a recent repository in the real
// window, each run in a fresh window. Prints per run the frame gaps over
// 34 ms (start after the click + length), when the rows reached the DOM and
// the screen, the page's long work between frames (a benchmark build's React
// commits, font loads), and a SUMMARY line.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/open-frame-probe.mjs BUILD_DIR [runs]
// PROBE_APPS=a,b alternates the runs between these programs (A/B on one
// load); PROBE_ENV='{"NAME":"value"}' adds to the app's environment;
// TAVRO_BENCH_OFF and TAVRO_BENCH_CSS as in the benches; PROBE_LAYOUT=1 adds
// the reads that forced style and layout for more than 2 ms, with their callers;
// PROBE_THREADS=1 the app's and the page's busy threads (see watchThreads).
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { cpuSince, frameGaps, loadLine, threadCpu, watchThreads } from "./diffview-run.mjs";
import * as inPage from "./diffview-page.mjs";
import { smallChangeRepo } from "./table-repos.mjs";
import * as table from "./table-page.mjs";

const buildDir = process.argv[2];
const runs = Number(process.argv[3] ?? 4);
const repo = await smallChangeRepo(buildDir);
const apps = (process.env.PROBE_APPS ?? "").split(",").filter(Boolean);
const env = JSON.parse(process.env.PROBE_ENV ?? "{}");
// PROBE_VARIANTS='[{"css":"...","env":{...}}, {}]' alternates the runs between style sheets or environments too.
const variants = JSON.parse(process.env.PROBE_VARIANTS ?? "[{}]");

function watchOpen() {
  const events = [];
  const log = (what, t = performance.now()) => events.push({ t, what });
  document.fonts.addEventListener("loadingdone", (e) => log(`fonts loaded: ${e.fontfaces.map((f) => f.family).join(", ")}`));
  const seen = {};
  new MutationObserver(() => {
    if (!seen.workspace && document.querySelector('[data-testid="diff-scroll"], [data-testid="loading-skeleton"]')) {
      seen.workspace = true;
      log("workspace in DOM");
    }
    if (!seen.rows && document.querySelector("[data-code-line]")) {
      seen.rows = true;
      log(`rows in DOM (${document.querySelectorAll("[data-diff-row]").length})`);
    }
  }).observe(document.body, { subtree: true, childList: true });
  // A message loop: a gap in it is the page's thread busy (script, style,
  // layout or paint), told apart from a frame that is late elsewhere.
  const ch = new MessageChannel();
  let last = performance.now();
  ch.port1.onmessage = () => {
    const now = performance.now();
    if (now - last > 30) log(`thread busy ${(now - last).toFixed(0)}ms from`, last);
    last = now;
    if (!window.__probeStop) ch.port2.postMessage(0);
  };
  ch.port2.postMessage(0);
  // Each frame's own work after its callbacks (style, layout, paint): a
  // message posted from the frame's callback arrives once the frame is done.
  const after = new MessageChannel();
  let frameAt = 0;
  after.port1.onmessage = () => {
    const took = performance.now() - frameAt;
    if (took > 8) log(`frame drawn in ${took.toFixed(0)}ms`, frameAt);
  };
  const frame = () => {
    frameAt = performance.now();
    after.port2.postMessage(0);
    if (!window.__probeStop) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  if (window.__probeLayout) {
    // Reads that force style and layout, timed where they take long.
    const timed = (proto, name, kind) => {
      const d = Object.getOwnPropertyDescriptor(proto, name);
      const wrap = (f) =>
        function (...a) {
          const t = performance.now();
          const r = f.apply(this, a);
          const took = performance.now() - t;
          if (took > 2)
            log(
              `forced ${name} ${took.toFixed(0)}ms ${this?.tagName ?? ""}.${(this?.className?.baseVal ?? this?.className ?? "").toString().slice(0, 40)} ${new Error().stack
                .split("\n")
                .slice(1, 4)
                .map((l) => l.replace(/@.*\//, "@").slice(0, 50))
                .join(" < ")}`,
              t,
            );
          return r;
        };
      if (kind === "get") Object.defineProperty(proto, name, { ...d, get: wrap(d.get) });
      else proto[name] = wrap(d.value);
    };
    timed(Element.prototype, "getBoundingClientRect");
    timed(window, "getComputedStyle");
    for (const n of ["offsetHeight", "offsetWidth", "offsetTop"]) timed(HTMLElement.prototype, n, "get");
    for (const n of ["scrollHeight", "clientHeight", "clientWidth", "scrollTop", "scrollWidth"]) timed(Element.prototype, n, "get");
  }
  window.__probeEvents = events;
}

const sum = { worst: [], over: [], idle: [], rows: [] };
for (let run = 0; run < runs; run++) {
  const app = apps.length ? apps[run % apps.length] : undefined;
  const variant = variants[run % variants.length];
  const name = `${app ? basename(app) : ""}${variants.length > 1 ? `#${run % variants.length}` : ""}`;
  const j = await startJourney({ recent: [repo], env: { ...env, ...variant.env }, ...(app ? { app } : {}) });
  try {
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    await j.run(table.installBenchHook, (process.env.TAVRO_BENCH_OFF ?? "").split(",").filter(Boolean));
    if (process.env.TAVRO_BENCH_CSS) await j.run(inPage.addStyle, process.env.TAVRO_BENCH_CSS);
    if (variant.css) await j.run(inPage.addStyle, variant.css);
    if (process.env.PROBE_LAYOUT) await j.run(() => (window.__probeLayout = true));
    await j.run(watchOpen);
    const idle = await j.run(table.idleIntervals, 2000);
    const cpuBefore = threadCpu(j.driverPid);
    const threads = process.env.PROBE_THREADS ? watchThreads(j.driverPid) : null;
    const open = await j.run(table.openRecentToRows, basename(repo), { ms: 3000 });
    if (threads) console.log(`threads busy over 30% (ms after the request, A app, W page): ${threads.stop().join(" | ")}`);
    const cpu = cpuSince(cpuBefore, threadCpu(j.driverPid));
    const renders = await j.run(
      (since) =>
        (window.__tavroBench?.renders ?? []).filter((r) => r.at >= since).map((r) => ({ t: r.at, what: `render ${r.id} ${r.phase} ${r.ms.toFixed(1)}ms` })),
      open.start,
    );
    const events = await j.run(() => ((window.__probeStop = true), window.__probeEvents));
    const calls = await j.run(table.callsSince, open.start);
    for (const [cmd, at] of Object.entries(calls)) events.push({ t: open.start + at, what: `answered ${cmd}` });
    const line = [...events, ...renders].sort((a, b) => a.t - b.t).map((e) => `${(e.t - open.start).toFixed(0)} ${e.what}`);
    const gaps = frameGaps(open.intervals);
    const worst = Math.max(...open.intervals);
    sum.worst.push(worst);
    sum.over.push(open.intervals.filter((x) => x > 50).length);
    sum.idle.push(Math.max(...idle));
    sum.rows.push(open.rows);
    console.log(`--- run ${run} ${name} (${loadLine()})`);
    console.log(`timeline (ms after the click): ${line.join(" | ")}`);
    console.log(`web process CPU ms in the open: total ${cpu.reduce((a, [, v]) => a + v, 0)}: ${cpu.map(([k, v]) => `${k} ${v}`).join(", ")}`);
    console.log(`frame gaps >34ms (from the first frame before the click): ${gaps.join(" ")}`);
    console.log(
      `SUMMARY ${name} rows=${open.rows.toFixed(0)} worst=${worst.toFixed(0)} over50=${sum.over.at(-1)} idleWorst=${sum.idle.at(-1).toFixed(0)} cpu=${cpu.reduce((a, [, v]) => a + v, 0)} load=${loadLine().split(": ")[2]}`,
    );
  } finally {
    await j.close();
  }
}
