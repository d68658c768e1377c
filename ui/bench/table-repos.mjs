// The repositories of the window's speed table, built with git and kept in
// the build folder between runs (rebuilt when this file changes): a source
// tree the size of a large C project (4,000 files) with 30 changed .c files,
// two changed lines each, as an agent's small change leaves it; and one with
// a large project's refs.
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { addManyRefs } from "../test/window/support/manyRefs.mjs";
import { gitEnv } from "./diff-repos.mjs";

export const SMALL_CHANGE = { files: 4000, changed: 30 };
const folders = ["builtin", "t", "Documentation", "contrib/completion", "compat", "refs", "xdiff", "reftable", "t/helper", "negotiator"];

const cLine = (f, n) => `\tif (opts->flag_${n % 13} && !strcmp(argv[${n % 7}], "--opt-${f}-${n}")) return error(_("bad option %s"), argv[${n % 7}]);`;
const path = (f) => `${folders[f % folders.length]}/file-${String(f).padStart(4, "0")}.${f % 5 === 4 ? "sh" : f % 5 === 3 ? "h" : "c"}`;
const text = (f, lines) => lines.join("\n") + "\n";

/** The changed files: every file of `path(f)` ending in .c among the first ones. */
export const changedPaths = () => {
  const out = [];
  for (let f = 0; out.length < SMALL_CHANGE.changed; f++) if (path(f).endsWith(".c")) out.push(path(f));
  return out;
};

/**
 * The repository `name` under `buildDir`/bench-repos, made by `build(dir, git)`
 * after `git init` on main unless it was made from the same `sources` (this
 * file and the others named) before.
 */
function keptRepo(buildDir, name, sources, build) {
  const dir = join(buildDir, "bench-repos", name);
  const hash = createHash("sha256");
  for (const url of [import.meta.url, ...sources]) hash.update(readFileSync(fileURLToPath(url)));
  const stamp = hash.digest("hex").slice(0, 16);
  const marker = join(dir, ".git", "tavro-bench-stamp");
  if (existsSync(marker) && readFileSync(marker, "utf8") === stamp) return dir;
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const env = gitEnv(dir);
  const git = (...args) => execFileSync("git", ["-C", dir, ...args], { env, encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] });
  git("init", "-q", "-b", "main");
  build(dir, git);
  writeFileSync(marker, stamp);
  return dir;
}

export async function smallChangeRepo(buildDir) {
  return keptRepo(buildDir, "small-change", [], (dir, git) => {
    const bodies = [];
    for (let f = 0; f < SMALL_CHANGE.files; f++) {
      const lines = Array.from({ length: 120 + (f % 200) }, (_, n) => cLine(f, n));
      bodies.push(lines);
      mkdirSync(dirname(join(dir, path(f))), { recursive: true });
      writeFileSync(join(dir, path(f)), text(f, lines));
    }
    git("add", "-A");
    git("commit", "-q", "-m", "base");
    const changed = new Set(changedPaths());
    for (let f = 0; f < SMALL_CHANGE.files; f++) {
      if (!changed.has(path(f))) continue;
      const lines = [...bodies[f]];
      lines[40] = cLine(f, 9000);
      lines[41] = cLine(f, 9001);
      writeFileSync(join(dir, path(f)), text(f, lines));
    }
  });
}

/**
 * The repository of the ref pickers' rows, kept beside the other: 20
 * branches and 1,000 tags (those of the window's ref-picker journeys), and a
 * changed file so it opens on drawn rows.
 */
export async function manyRefsRepo(buildDir) {
  return keptRepo(buildDir, "many-refs", [new URL("../test/window/support/manyRefs.mjs", import.meta.url)], (dir, git) => {
    writeFileSync(join(dir, "a.txt"), "one\n");
    git("add", "-A");
    git("commit", "-q", "-m", "base");
    addManyRefs({ dir, git });
    writeFileSync(join(dir, "a.txt"), "one\ntwo\n");
  });
}
