// A memory diagnostic: one reader action repeated N times in the window (a
// 60-file change), the web process read after a full collection before and
// after, so an action that leaves memory behind shows alone.
//   ACTIONS=search,palettetype N=80 TAVRO_BUILD_DIR=BUILD_DIR node bench/action-repeat-window.mjs
// Each phase also leaves the web process' smaps in $TAVRO_SMAPS_DIR when set.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { Keys, startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";

const ACTIONS = (process.env.ACTIONS || "search").split(",");
const N = Number(process.env.N || 100);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const dir = mkdtempSync(join(tmpdir(), "tavro-repeat-"));
const git = (...a) =>
  execFileSync("git", ["-C", dir, ...a], {
    env: { ...process.env, GIT_AUTHOR_NAME: "a", GIT_AUTHOR_EMAIL: "a@b", GIT_COMMITTER_NAME: "a", GIT_COMMITTER_EMAIL: "a@b" },
  });
const files = [];
for (let f = 0; f < 60; f++) {
  const p = `pkg${f % 6}/file${f}.ts`;
  mkdirSync(dirname(join(dir, p)), { recursive: true });
  const lines = Array.from({ length: 200 }, (_, n) => `export function step${f}_${n}(value: number): number { return value * ${n}; }`);
  writeFileSync(join(dir, p), lines.join("\n") + "\n");
  files.push({ p, lines });
}
git("init", "-q", "-b", "main");
git("add", "-A");
git("commit", "-q", "-m", "base");
let rev = 0;
const edit = (file) => {
  file.lines.splice(rev % 150, 0, `// edit ${rev++} ${Math.random()}`);
  writeFileSync(join(dir, file.p), file.lines.join("\n") + "\n");
};
for (const f of files) edit(f);
const j = await startJourney({ recent: [dir] });
const webPid = () => descendants(j.driverPid).find((p) => p.name === "WebKitWebProces")?.pid;
const mem = (pid) => {
  const t = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const g = (k) => Number(new RegExp(`^${k}:\\s+(\\d+)`, "m").exec(t)[1]) / 1024;
  return { rss: g("Rss").toFixed(1), anon: g("Anonymous").toFixed(1) };
};
const collect = async () => {
  await sleep(1500);
  await j.run(() => window.__TAVRO_COLLECT__?.());
  await sleep(1500);
  await j.run(() => window.__TAVRO_COLLECT__?.());
  await sleep(500);
};
try {
  await j.openRecent(basename(dir));
  await j.waitForRows();
  const pid = webPid();
  const d = j.driver;
  const toDiff = () => d.execute("document.activeElement?.blur?.()");
  const acts = {
    search: async (i) => {
      await toDiff();
      await j.keys("/", `step${i % 10}`, Keys.Enter, "n");
      await j.keys(Keys.Escape);
    },
    palette: async (i) => {
      await j.chord(Keys.Control, "k");
      await sleep(100);
      await j.keys(["file1", "pkg0"][i % 2]);
      await sleep(100);
      await j.keys(Keys.Escape);
    },
    open: async (i) => {
      await j.pickFile(files[i % files.length].p);
      await sleep(150);
    },
    move: async (i) => {
      await toDiff();
      await j.keys(["jjj", "G", "gg"][i % 3]);
    },
    edit: async (i) => {
      for (let k = 0; k < 3; k++) edit(files[(i * 3 + k) % files.length]);
      await sleep(700);
    },
    editshown: async () => {
      edit(files[0]);
      await sleep(600);
    },
    comment: async (i) => {
      await toDiff();
      await j.keys("j", "c");
      await sleep(150);
      await j.keys(`note ${i}`);
      await j.chord(Keys.Control, Keys.Enter);
      await sleep(100);
    },
    paletteopen: async () => {
      await j.chord(Keys.Control, "k");
      await sleep(200);
      await j.keys(Keys.Escape);
      await sleep(100);
    },
    palettetype: async () => {
      await j.chord(Keys.Control, "k");
      await sleep(100);
      await j.keys("fi");
      await sleep(100);
      await j.keys("le1");
      await sleep(100);
      await j.keys(Keys.Escape);
      await sleep(100);
    },
    palettenomatch: async () => {
      await j.chord(Keys.Control, "k");
      await sleep(100);
      await j.keys("qz");
      await sleep(100);
      await j.keys("xq1");
      await sleep(100);
      await j.keys(Keys.Escape);
      await sleep(100);
    },
    paletteone: async () => {
      await j.chord(Keys.Control, "k");
      await sleep(100);
      await j.keys("f");
      await sleep(300);
      await j.keys(Keys.Escape);
      await sleep(100);
    },
    help: async () => {
      await toDiff();
      await j.keys("?");
      await sleep(200);
      await j.keys(Keys.Escape);
      await sleep(100);
    },
    searchopen: async () => {
      await toDiff();
      await j.keys("/");
      await sleep(100);
      await j.keys(Keys.Escape);
    },
    searchtype: async (i) => {
      await toDiff();
      await j.keys("/", `step${i % 10}`);
      await sleep(100);
      await j.keys(Keys.Escape);
    },
    idle: async () => {
      await sleep(500);
    },
  };
  for (const [ai, name] of ACTIONS.entries()) {
    await j.pickFile(files[0].p);
    for (let i = 0; i < 10; i++) await acts[name](i);
    await collect();
    const before = mem(pid);
    const t0 = Date.now();
    for (let i = 0; i < N; i++) {
      try {
        await acts[name](i);
      } catch {
        await j.keys(Keys.Escape).catch(() => {});
      }
    }
    await collect();
    const after = mem(pid);
    if (process.env.TAVRO_SMAPS_DIR) writeFileSync(join(process.env.TAVRO_SMAPS_DIR, `smaps-${ai}-${name}.txt`), readFileSync(`/proc/${pid}/smaps`, "utf8"));
    const extra = await j.run(() => ({
      styles: document.querySelectorAll("style").length,
      perf: performance.getEntries().length,
      els: document.getElementsByTagName("*").length,
    }));
    console.log(
      `${name} x${N} (${((Date.now() - t0) / 1000).toFixed(0)} s): rss ${before.rss} -> ${after.rss}, anon ${before.anon} -> ${after.anon}; ${JSON.stringify(extra)}`,
    );
  }
} finally {
  await j.close();
  rmSync(dir, { recursive: true, force: true });
}
