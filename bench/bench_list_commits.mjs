// The commit list's pages of 50 through the back end, as the workspace asks
// for them while the reader scrolls: the first page, then each next one from
// the last commit shown. Beside it, git log over the same history.
//   node bench_list_commits.mjs BUILD_DIR
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import { join } from "node:path";
import { startCmdBridge } from "../ui/bench/cmd-bridge.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: node bench_list_commits.mjs BUILD_DIR");
const COMMITS = 73_000;
const PAGE = 50;
const PAGES = Number(process.env.TAVRO_BENCH_PAGES || 40);
const TARGET_LATER_PAGE_MS = 10;

const gitEnv = (home) => ({ ...process.env, HOME: home, GIT_CONFIG_GLOBAL: "/dev/null", GIT_CONFIG_NOSYSTEM: "1" });

/** COMMITS commits made with fast-import: a side branch merged back every 40, and runs of equal times. */
function history() {
  const dir = join(buildDir, "bench-repos", "long-history");
  const stamp = `${COMMITS}:v1`;
  const marker = join(dir, ".git", "tavro-bench-stamp");
  if (existsSync(marker) && readFileSync(marker, "utf8") === stamp) return dir;
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const env = gitEnv(dir);
  execFileSync("git", ["-C", dir, "init", "-q", "-b", "main"], { env });
  const out = [];
  const data = (text) => out.push(`data ${Buffer.byteLength(text)}\n${text}\n`);
  let mark = 0;
  let main = 0;
  for (let c = 0; c < COMMITS; c++) {
    // Three commits in a row share a time, as scripted commits do.
    const when = 1_600_000_000 + Math.floor(c / 3) * 60;
    const merge = c % 40 === 39 && main > 0;
    const side = merge ? ++mark : 0;
    if (merge) {
      // One commit on a branch from main's commit before last, merged next.
      out.push(`commit refs/heads/side\nmark :${side}\ncommitter B <b@example.com> ${when} +0000\n`);
      data(`side ${c}`);
      out.push(`from :${main - 1 > 0 ? main - 1 : main}\nM 100644 inline side/s${c % 97}.txt\n`);
      data(`side ${c}\n`);
    }
    const m = ++mark;
    out.push(`commit refs/heads/main\nmark :${m}\ncommitter B <b@example.com> ${when} +0000\n`);
    data(merge ? `merge side at ${c}` : `change ${c}`);
    if (main) out.push(`from :${main}\n`);
    if (merge) out.push(`merge :${side}\n`);
    out.push(`M 100644 inline f/f${c % 211}.txt\n`);
    data(`revision ${c}\n`);
    main = m;
  }
  execFileSync("git", ["-C", dir, "fast-import", "--quiet"], { env, input: out.join(""), maxBuffer: 1 << 30 });
  execFileSync("git", ["-C", dir, "reset", "-q", "--hard"], { env });
  execFileSync("git", ["-C", dir, "commit-graph", "write", "--reachable"], { env });
  writeFileSync(marker, stamp);
  return dir;
}

const repo = history();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(0.95 * xs.length) - 1)];
const fmt = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));

const started = performance.now();
execFileSync("git", ["-C", repo, "log", "--topo-order", `-${PAGE}`, "--format=%H"], { env: gitEnv(repo) });
const gitMs = performance.now() - started;

const cmd = startCmdBridge(join(buildDir, "bin", "tavro-cmd"), gitEnv(repo));
try {
  const page = async (cursor) => {
    const t = performance.now();
    const a = await cmd.call("list_commits", JSON.stringify(cursor ? { root: repo, limit: PAGE, cursor } : { root: repo, limit: PAGE }));
    if (!a.ok) throw new Error(`list_commits: ${a.error}`);
    return { ms: performance.now() - t, commits: JSON.parse(a.json) };
  };
  const first = await page(null);
  const later = [];
  let last = first.commits.at(-1)?.id;
  for (let i = 1; i < PAGES && last; i++) {
    const p = await page(last);
    later.push(p.ms);
    last = p.commits.at(-1)?.id;
  }
  const verdict = median(later) <= TARGET_LATER_PAGE_MS && p95(later) <= TARGET_LATER_PAGE_MS ? "met" : "NOT met";
  console.log(`list_commits on ${COMMITS.toLocaleString("en")} commits with merges: first page of ${PAGE} ${fmt(first.ms)} ms (git log --topo-order -${PAGE}: ${fmt(gitMs)} ms)`);
  console.log(
    `list_commits: pages 2 to ${later.length + 1}: median ${fmt(median(later))} ms, p95 ${fmt(p95(later))} ms; target every page after the first at most ${TARGET_LATER_PAGE_MS} ms: ${verdict} (load ${os.loadavg()[0].toFixed(2)})`,
  );
} finally {
  await cmd.close();
}
