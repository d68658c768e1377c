// Diagnostic: what happens between "Render anyway" and the first painted rows
// on the lockfile, in the real window. Prints per run a timeline from the
// click (worker messages, performance measures, a benchmark build's React
// commits), the animation frames, and a SUMMARY line.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/render-anyway-probe.mjs BUILD_DIR [runs] [clickDelayMs] [settleMs]
// clickDelayMs waits after the banner shows before the click; settleMs waits
// after the file list shows. TAVRO_BENCH_OFF and TAVRO_BENCH_CSS as in the
// benches; PRELOAD_FONT=1 loads the code font first.
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { benchRepos, LOCKFILE } from "./diff-repos.mjs";
import * as inPage from "./diffview-page.mjs";
import { installBenchHook } from "./table-page.mjs";
import { loadLine } from "./diffview-run.mjs";

const buildDir = process.argv[2];
const runs = Number(process.argv[3] ?? 3);
const delay = Number(process.argv[4] ?? 0);
const settle = Number(process.argv[5] ?? 0);
const repos = await benchRepos(buildDir);

function wrapWorker() {
  const now = () => performance.now();
  const ev = (window.__probeEv = []);
  const log = (what, t = now(), extra) => ev.push({ t, what, ...(extra ?? {}) });
  const Orig = window.Worker;
  window.Worker = class extends Orig {
    constructor(...a) {
      const t0 = now();
      super(...a);
      log("worker created", t0, { ms: now() - t0 });
    }
    set onmessage(fn) {
      super.onmessage = (e) => {
        const t0 = now();
        fn(e);
        log("worker msg " + e.data.type, t0, { ms: now() - t0 });
      };
    }
    postMessage(m, tr) {
      const t0 = now();
      super.postMessage(m, tr);
      log("post " + m.type, t0, { ms: now() - t0, len: m.text?.length });
    }
  };
  return true;
}

function probe(path, delayMs) {
  const now = () => performance.now();
  const ev = window.__probeEv;
  const log = (what, t = now(), extra) => ev.push({ t, what, ...(extra ?? {}) });
  const po = new PerformanceObserver((l) => l.getEntries().forEach((e) => log(e.entryType + " " + e.name, e.startTime, { ms: e.duration })));
  po.observe({ entryTypes: ["measure", "longtask"].filter((t) => PerformanceObserver.supportedEntryTypes.includes(t)) });
  const frames = [];
  let framing = true;
  const frame = (t) => {
    frames.push(t);
    if (framing) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const inFile = `[data-file="${CSS.escape(path)}"]`;
  const rowsSel = `${inFile} [data-diff-row]`;
  const colourSel = `${inFile} [data-code-line] span[class*="tavro-tc"], ${inFile} [data-code-line] span[style*="color"]`;
  return new Promise((resolve) => {
    let clicked = null;
    const seen = {};
    const check = () => {
      const banner = document.querySelector('[data-testid="large-file-banner"]');
      if (banner && !seen.banner) {
        seen.banner = true;
        log("banner");
        setTimeout(() => {
          clicked = now();
          log("click");
          banner.querySelector("button").click();
          log("click returned");
        }, delayMs);
      }
      if (clicked !== null && !seen.rows && document.querySelector(rowsSel)) {
        seen.rows = true;
        log("rows in DOM", now(), { rows: document.querySelectorAll(rowsSel).length });
        requestAnimationFrame(() => setTimeout(() => log("rows painted")));
      }
      if (clicked !== null && !seen.timer) {
        seen.timer = true;
        setTimeout(() => {
          if (!seen.col) {
            seen.col = true;
            finish();
          }
        }, 3000);
      }
      if (clicked !== null && !seen.col && document.querySelector(colourSel)) {
        seen.col = true;
        log("colours in DOM");
        requestAnimationFrame(() =>
          setTimeout(() => {
            log("colours painted");
            finish();
          }),
        );
      }
    };
    const finish = () =>
      setTimeout(() => {
        framing = false;
        po.disconnect();
        mo.disconnect();
        const renders = (window.__tavroBench?.renders ?? [])
          .filter((r) => r.at >= clicked - 5)
          .map((r) => ({ t: r.at, what: `render ${r.id} ${r.phase}`, ms: r.ms }));
        const all = [...ev.filter((e) => e.t >= clicked - 100), ...renders].sort((a, b) => a.t - b.t).map((e) => ({ ...e, t: e.t - clicked }));
        const fr = frames.filter((t) => t >= clicked - 100).map((t) => t - clicked);
        resolve({ events: all, frames: fr });
      }, 300);
    const mo = new MutationObserver(check);
    mo.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["style"] });
    document.querySelector(`[data-path="${CSS.escape(path)}"]`).click();
    check();
  });
}

// PROBE_APPS=a,b alternates the runs between these programs (A/B on one load).
const apps = (process.env.PROBE_APPS ?? "").split(",").filter(Boolean);
for (let run = 0; run < runs; run++) {
  const app = apps.length ? apps[run % apps.length] : undefined;
  const j = await startJourney({ recent: [repos.lockfile], ...(app ? { app } : {}) });
  try {
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    await j.run(installBenchHook, (process.env.TAVRO_BENCH_OFF ?? "").split(",").filter(Boolean));
    await j.run(wrapWorker);
    await j.run(inPage.openRecent, basename(repos.lockfile), LOCKFILE);
    if (process.env.TAVRO_BENCH_CSS) await j.run(inPage.addStyle, process.env.TAVRO_BENCH_CSS);
    if (process.env.PRELOAD_FONT)
      console.log(
        "font",
        await j.run(async () => {
          const t = performance.now();
          await document.fonts.load('12.5px "JetBrains Mono Variable"');
          return [performance.now() - t, document.fonts.check('12.5px "JetBrains Mono Variable"')];
        }),
      );
    console.log(
      "font loaded before click:",
      await j.run(() => [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family + " " + f.unicodeRange.slice(0, 12))),
    );
    await new Promise((r) => setTimeout(r, settle));
    const { events, frames } = await j.run(probe, LOCKFILE, delay);
    console.log(`--- run ${run} (${loadLine()})`);
    for (const e of events)
      console.log(`${e.t.toFixed(1).padStart(8)} ${e.what}${e.ms !== undefined ? ` ${e.ms.toFixed(1)}ms` : ""}${e.len ? ` len=${e.len}` : ""}`);
    const gaps = [];
    for (let i = 1; i < frames.length; i++)
      if (frames[i] - frames[i - 1] > 34) gaps.push(`${frames[i - 1].toFixed(0)}+${(frames[i] - frames[i - 1]).toFixed(0)}`);
    console.log(
      "frames:",
      frames
        .filter((t) => t < 700)
        .map((t) => t.toFixed(0))
        .join(" "),
    );
    const inDomEv = events.find((e) => e.what === "rows in DOM");
    const inDom = inDomEv?.t ?? NaN;
    const after = frames.filter((t) => t > inDom);
    let maxGap = 0;
    for (let i = 1; i < frames.length; i++) if (frames[i] < 1000) maxGap = Math.max(maxGap, frames[i] - frames[i - 1]);
    const painted = events.find((e) => e.what === "rows painted")?.t;
    console.log(
      `SUMMARY ${app ? basename(app) : ""} css=${JSON.stringify(process.env.TAVRO_BENCH_CSS ?? "").slice(0, 40)} firstRows=${inDomEv?.rows} inDom=${inDom.toFixed(0)} frame1=${after[0]?.toFixed(0)} frame2=${after[1]?.toFixed(0)} painted=${painted?.toFixed(0)} maxGap<1s=${maxGap.toFixed(0)} load=${loadLine().split(": ")[2]}`,
    );
    console.log("frame gaps >34ms (start+len):", gaps.join(" "));
  } finally {
    await j.close();
  }
}
