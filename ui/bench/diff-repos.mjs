// Real repositories for the diff view benchmarks, built with git and kept in
// the build folder between runs (rebuilt when this file changes):
//   big:      2,000 changed files, 150,000 changed lines, one of them an added
//             file of exactly 3,000 lines (the largest drawn without asking)
//   lockfile: the fake back end's package-lock.json, added
// Both are working-tree changes, so the app opens them as it opens any dirty repository.
//   history:  5,000 commits, clean, no remote, so the app opens it at its last
//             commit; the newest two each change 200 files of their own folder
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import ts from "typescript";

const here = dirname(fileURLToPath(import.meta.url));
const mockData = join(here, "..", "src", "backend", "mockData.ts");

export const BIG = { files: 2000, changedLines: 150_000, longFile: "app/journal/journal.ts", longLines: 3000 };
export const LOCKFILE = "ui/package-lock.json";

/** An environment in which git reads no configuration of the machine's and commits as the bench. */
export const gitEnv = (dir) => ({
  ...process.env,
  HOME: dir,
  GIT_CONFIG_GLOBAL: "/dev/null",
  GIT_CONFIG_NOSYSTEM: "1",
  GIT_AUTHOR_NAME: "Bench",
  GIT_AUTHOR_EMAIL: "bench@example.com",
  GIT_COMMITTER_NAME: "Bench",
  GIT_COMMITTER_EMAIL: "bench@example.com",
});

function writeAll(dir, files) {
  for (const [path, text] of files) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
}

/** A repository with `base` committed and `changed` written over it, not committed. */
function buildRepo(dir, base, changed) {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const git = (...args) => execFileSync("git", ["-C", dir, ...args], { env: gitEnv(dir), stdio: ["ignore", "ignore", "inherit"] });
  git("init", "-q", "-b", "main");
  writeAll(dir, base);
  git("add", "-A");
  git("commit", "-q", "-m", "base");
  writeAll(dir, changed);
  // New files are staged, so they count as added whether or not untracked files are listed.
  git("add", "-A");
}

// Line makers per language, so the highlighter has real grammars to run.
const languages = [
  ["ts", (f, n) => `export function step${f}_${n}(value: number, label = "s${n}"): number { return value * ${n} + ${f}; } // ${label(f, n)}`],
  ["rs", (f, n) => `pub fn step_${f}_${n}(value: u64) -> Result<u64, String> { Ok(value.wrapping_mul(${n}) + ${f}) } // ${label(f, n)}`],
  ["py", (f, n) => `def step_${f}_${n}(value: int, label: str = "s${n}") -> int:  # ${label(f, n)}`],
  ["go", (f, n) => `func step${f}x${n}(value int) (int, error) { return value*${n} + ${f}, nil } // ${label(f, n)}`],
  ["c", (f, n) => `static int step_${f}_${n}(int value) { return value * ${n} + ${f}; /* ${label(f, n)} */ }`],
  ["json", (f, n) => `  "key_${f}_${n}": { "value": ${n * 7 + f}, "label": "${label(f, n)}", "on": ${n % 2 === 0} },`],
  ["md", (f, n) => `- Item **${n}** of file ${f}: \`step(${n})\` returns ${n * 3}; see [note ${n}](#n${n}) (${label(f, n)})`],
];
const label = (f, n) => `rev ${(f * 31 + n * 17) % 9973}`;

/** The 2,000-file change: each file has 8 places where 4 lines become 5, some gain 2 lines at the end. */
function bigChange() {
  const base = [];
  const changed = [];
  const baseLines = 110;
  const places = 8;
  const others = BIG.files - 1;
  // 9 changed lines per place; the rest comes from files that gain 2 lines.
  const extraFiles = (BIG.changedLines - BIG.longLines - others * places * 9) / 2;
  for (let f = 0; f < others; f++) {
    const [ext, line] = languages[f % languages.length];
    const path = `pkg${String(f % 40).padStart(2, "0")}/mod${String(Math.floor(f / 40) % 10)}/file${f}.${ext}`;
    const old = Array.from({ length: baseLines }, (_, n) => line(f, n));
    const next = [...old];
    for (let p = places - 1; p >= 0; p--) {
      const at = 5 + p * 13;
      next.splice(at, 4, ...Array.from({ length: 5 }, (_, k) => line(f, 1000 + p * 10 + k)));
    }
    if (f < extraFiles) next.push(line(f, 2000), line(f, 2001));
    base.push([path, old.join("\n") + "\n"]);
    changed.push([path, next.join("\n") + "\n"]);
  }
  const journal = Array.from({ length: BIG.longLines }, (_, n) => languages[0][1](9999, n));
  changed.push([BIG.longFile, journal.join("\n") + "\n"]);
  return { base, changed };
}

export const HISTORY = { commits: 5000, wideFiles: 200, folders: ["older", "newer"] };

/** 5,000 commits made with git fast-import: one small file edited per commit, then two wide commits. */
function buildHistory(dir) {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const env = gitEnv(dir);
  execFileSync("git", ["-C", dir, "init", "-q", "-b", "main"], { env });
  const chunks = [];
  const data = (text) => chunks.push(`data ${Buffer.byteLength(text)}\n${text}\n`);
  const wide = (folder, f, edited) => {
    const [ext, line] = languages[f % languages.length];
    const lines = Array.from({ length: 110 }, (_, n) => line(f, n));
    if (edited) for (let p = 7; p >= 0; p--) lines.splice(5 + p * 13, 4, ...Array.from({ length: 5 }, (_, k) => line(f, 1000 + p * 10 + k)));
    return [`${folder}/mod${f % 10}/file${f}.${ext}`, lines.join("\n") + "\n"];
  };
  const narrow = HISTORY.commits - HISTORY.folders.length;
  for (let c = 0; c < HISTORY.commits; c++) {
    const files = [];
    if (c === 0) for (const folder of HISTORY.folders) for (let f = 0; f < HISTORY.wideFiles; f++) files.push(wide(folder, f, false));
    if (c < narrow) files.push([`notes/note${c % 50}.md`, `# note ${c % 50}\n\nrevision ${c}\n`]);
    else for (let f = 0; f < HISTORY.wideFiles; f++) files.push(wide(HISTORY.folders[c - narrow], f, true));
    const when = 1_700_000_000 + c * 600;
    chunks.push(`commit refs/heads/main\nmark :${c + 1}\ncommitter Bench <bench@example.com> ${when} +0000\n`);
    data(c < narrow ? `history ${c}: note ${c % 50}` : `wide change of ${HISTORY.folders[c - narrow]}/`);
    if (c > 0) chunks.push(`from :${c}\n`);
    for (const [path, text] of files) {
      chunks.push(`M 100644 inline ${path}\n`);
      data(text);
    }
  }
  execFileSync("git", ["-C", dir, "fast-import", "--quiet"], { env, input: chunks.join(""), maxBuffer: 1 << 28 });
  execFileSync("git", ["-C", dir, "reset", "-q", "--hard"], { env });
}

/** The fake back end's lockfile, read from its own source so both engines see the same text. */
async function mockLockfile(tmp) {
  const js = ts.transpileModule(readFileSync(mockData, "utf8"), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText;
  const file = join(tmp, "mockData.mjs");
  writeFileSync(file, js);
  const { demoWorkingTreeDiff } = await import(pathToFileURL(file).href);
  rmSync(file);
  const lock = demoWorkingTreeDiff(0).files.find((f) => f.path === LOCKFILE);
  return lock.hunks.flatMap((h) => h.lines.map((l) => l.content)).join("\n") + "\n";
}

function stamp(...parts) {
  const h = createHash("sha256");
  for (const p of parts) h.update(readFileSync(p));
  return h.digest("hex").slice(0, 16);
}

async function cached(dir, key, build) {
  const marker = join(dir, ".git", "tavro-bench-stamp");
  if (existsSync(marker) && readFileSync(marker, "utf8") === key) return dir;
  await build();
  writeFileSync(marker, key);
  return dir;
}

/** Builds (or reuses) both repositories under `buildDir`/bench-repos; answers their paths. */
export async function benchRepos(buildDir) {
  const top = join(buildDir, "bench-repos");
  mkdirSync(top, { recursive: true });
  const self = fileURLToPath(import.meta.url);
  const big = await cached(join(top, "big"), stamp(self), async () => {
    const { base, changed } = bigChange();
    buildRepo(join(top, "big"), base, changed);
  });
  const lockfile = await cached(join(top, "lockfile"), stamp(self, mockData), async () => {
    const text = await mockLockfile(top);
    buildRepo(join(top, "lockfile"), [["README.md", "# lockfile bench\n"]], [[LOCKFILE, text]]);
  });
  const history = await cached(join(top, "history"), stamp(self), async () => buildHistory(join(top, "history")));
  return { big, lockfile, history };
}

// Run alone, it builds the repositories and prints where they are.
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  console.log(await benchRepos(process.argv[2] ?? join(here, "..", "..", "build", "release")));
}
