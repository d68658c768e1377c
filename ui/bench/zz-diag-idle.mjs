import { startJourney } from "../test/window/support/journey.mjs";
import { smallChangeRepo } from "./table-repos.mjs";
const buildDir = process.argv[2];
const repo = await smallChangeRepo(buildDir);
const variants = (process.env.VARIANTS || "none").split(" ");
for (const variant of variants) for (let run = 0; run < Number(process.env.RUNS || 2); run++) {
  const off = variant === "none" ? [] : variant.split(",");
  const j = await startJourney({ recent: [repo] });
  await j.driver.cmd("POST", "/timeouts", { script: 300000 });
  const r = await j.run(async () => {
    const t0 = performance.now();
    const calls = [];
    const ipc = window.__TAVRO_IPC__;
    const invoke = ipc.invoke.bind(ipc);
    ipc.invoke = (cmd, args) => { const c = { cmd, s: Math.round(performance.now()), e: null }; calls.push(c); const p = invoke(cmd, args); p.then(() => (c.e = Math.round(performance.now())), () => (c.e = -1)); return p; };
    const fonts = [];
    document.fonts.addEventListener("loadingdone", (e) => fonts.push({ at: Math.round(performance.now()), n: e.fontfaces.length }));
    const long = [];
    const tlong = [];
    let tl = performance.now();
    const hb = setInterval(() => { const n = performance.now(); if (n - tl > 40) tlong.push({ at: Math.round(tl), gap: Math.round(n - tl) }); tl = n; }, 10);
    let last = null;
    await new Promise((resolve) => {
      const tick = (t) => { if (last !== null && t - last > 50) long.push({ at: Math.round(last), gap: Math.round(t - last) }); last = t; if (t - t0 > 8000) return resolve(); requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    clearInterval(hb);
    const res = performance.getEntriesByType("resource").map((e) => ({ n: e.name.split("/").pop(), s: Math.round(e.startTime), d: Math.round(e.duration) }));
    const marks = performance.getEntriesByType("measure").map((e) => ({ n: e.name, s: Math.round(e.startTime), d: Math.round(e.duration) }));
    return { t0: Math.round(t0), long, tlong, nav: Math.round(performance.getEntriesByType("navigation")[0]?.loadEventEnd ?? -1), calls, fonts, res, marks, ric: typeof requestIdleCallback };
  });
  if (process.env.QUIET !== "1") console.log(JSON.stringify(r));
  await j.run((off) => {
    window.__tavroBench = { renders: [], off, calls: [] };
    if (off.includes("fonts")) { const st = document.createElement("style"); st.textContent = ":root{--font-sans: sans-serif !important; --font-mono: monospace !important}"; document.head.append(st); }
  }, off);
  const o = await j.run(async (name) => {
    const calls = window.__calls2 = [];
    const ipc = window.__TAVRO_IPC__;
    const invoke = ipc.invoke;
    const start = performance.now();
    ipc.invoke = (cmd, args) => { const c = { cmd, s: Math.round(performance.now() - start), e: null }; calls.push(c); const p = invoke(cmd, args); p.then(() => (c.e = Math.round(performance.now() - start)), () => (c.e = -1)); return p; };
    const long = [], tlong = [];
    let tl = performance.now();
    const hb = setInterval(() => { const n = performance.now(); if (n - tl > 40) tlong.push({ at: Math.round(tl - start), gap: Math.round(n - tl) }); tl = n; }, 10);
    let last = null;
    const done = new Promise((resolve) => {
      const tick = (t) => { if (last !== null && t - last > 50) long.push({ at: Math.round(last - start), gap: Math.round(t - last) }); last = t; if (t - start > 4000) return resolve(); requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    const fonts = [];
    document.fonts.addEventListener("loadingdone", (e) => fonts.push({ at: Math.round(performance.now() - start), n: e.fontfaces.map((f) => f.family + f.weight).join() }));
    [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(name)).click();
    let rows = null;
    while (!document.querySelector("[data-code-line]")) await new Promise((r) => setTimeout(r, 5));
    rows = Math.round(performance.now() - start);
    await done;
    clearInterval(hb);
    const marks = performance.getEntriesByType("measure").map((e) => ({ n: e.name, s: Math.round(e.startTime - start), d: Math.round(e.duration) }));
    const parts = {};
    for (const r of window.__tavroBench.renders) { if (r.at < start) continue; const p = (parts[r.id] ??= { n: 0, ms: 0 }); p.n++; p.ms = Math.round((p.ms + r.ms) * 10) / 10; }
    return { rows, long, tlong, calls: calls.map((c) => `${c.cmd}:${c.s}-${c.e}`).join(" "), fonts, marks: marks.slice(0, 12), parts };
  }, repo.split("/").pop());
  console.log(variant, JSON.stringify(o));
  await j.close();
}
