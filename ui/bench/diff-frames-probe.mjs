// Diagnostic: the lockfile's "Render anyway" and scrolling in the real
// window, A/B run by run. Prints per run the longest frame gap while opening,
// the time to painted rows, and scrolling frame intervals beside idle ones
// (p50/p95, unified and split), then a SUMMARY line.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/diff-frames-probe.mjs BUILD_DIR [runs]
// PROBE_APPS=a,b alternates the runs between these programs;
// PROBE_VARIANTS='[{"css":"..."},{}]' alternates added style sheets too.
import { basename } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { benchRepos, LOCKFILE } from "./diff-repos.mjs";
import { cpuSince, loadLine, measureFile, threadCpu } from "./diffview-run.mjs";
import * as inPage from "./diffview-page.mjs";

const buildDir = process.argv[2];
const runs = Number(process.argv[3] ?? 4);
const repos = await benchRepos(buildDir);
const apps = (process.env.PROBE_APPS ?? "").split(",").filter(Boolean);
const variants = JSON.parse(process.env.PROBE_VARIANTS ?? "[{}]");
const f = (x) => (x == null ? "n/a" : x.toFixed(0));

for (let run = 0; run < runs; run++) {
  const app = apps.length ? apps[run % apps.length] : undefined;
  const variant = variants[run % variants.length];
  const name = `${app ? basename(app) : ""}${variants.length > 1 ? `#${run % variants.length}` : ""}`;
  const j = await startJourney({ recent: [repos.lockfile], env: variant.env ?? {}, ...(app ? { app } : {}) });
  try {
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    await j.run(inPage.openRecent, basename(repos.lockfile), LOCKFILE);
    if (variant.css) await j.run(inPage.addStyle, variant.css);
    const before = threadCpu(j.driverPid);
    const r = await measureFile(j, LOCKFILE, { idle: true });
    const cpu = cpuSince(before, threadCpu(j.driverPid));
    const scroll = (m) => (r[m] ? `${m} ${f(r[m].p50)}/${f(r[m].p95)} idle ${f(r[m + "Idle"].p50)}/${f(r[m + "Idle"].p95)} over33 ${r[m].over33}` : `${m} n/a`);
    console.log(
      `SUMMARY ${name} renderAnyway=${f(r.open.fromRenderAnyway?.rows)} openGap=${f(r.open.longestFrameGap)} ${scroll("unified")} ${scroll("split")} cpu=${cpu.reduce((a, [, v]) => a + v, 0)} (${cpu
        .slice(0, 4)
        .map(([k, v]) => `${k} ${v}`)
        .join(", ")}) load=${loadLine().split(": ")[2]}`,
    );
  } finally {
    await j.close();
  }
}
