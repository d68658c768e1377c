// A repository made with git whose working tree holds every kind of change
// the diff view draws: edits in two hunks, an added, a deleted and a
// renamed-only file, an image, another binary file and a 5,000-line lockfile.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";

export const LOCK_LINES = 5000;

/** A repository whose working tree holds every kind of change the journeys read. */
export function changeRepo() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "tavro-diff-repo-"));
  const env = { ...process.env, GIT_AUTHOR_NAME: "T", GIT_AUTHOR_EMAIL: "t@example.com", GIT_COMMITTER_NAME: "T", GIT_COMMITTER_EMAIL: "t@example.com", GIT_CONFIG_NOSYSTEM: "1", HOME: dir };
  const git = (...args) => execFileSync("git", ["-C", dir, ...args], { env });
  const write = (file, content) => {
    mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    writeFileSync(path.join(dir, file), content);
  };
  const store = Array.from({ length: 40 }, (_, i) => `export const value${i} = ${i}; // line ${i + 1}`);
  git("init", "-q", "-b", "main");
  write("src/stores/repoStore.ts", store.join("\n") + "\n");
  write("src/legacy/poller.py", "import time\n\ndef poll(fn, every=2.0):\n    while not fn():\n        time.sleep(every)\n");
  write("src/lib/strings.ts", "export const trim = (s: string) => s.trim();\n");
  write("assets/fonts/Inter.woff2", Buffer.from([0x77, 0x4f, 0x46, 0x32, 0, 1, 2, 3, 0, 0]));
  git("add", ".");
  git("commit", "-q", "-m", "first");

  const edited = [...store];
  edited[2] = "export const value2 = 20; // line 3";
  edited[34] = "export const value34 = 340; // line 35";
  edited.splice(35, 0, "export const added = true;");
  write("src/stores/repoStore.ts", edited.join("\n") + "\n");
  rmSync(path.join(dir, "src/legacy/poller.py"));
  mkdirSync(path.join(dir, "src/util"));
  git("mv", "src/lib/strings.ts", "src/util/strings.ts");
  write("src/review/inbox.rs", "use std::path::PathBuf;\n\npub fn inbox_path(home: &str) -> PathBuf {\n    PathBuf::from(home).join(\".tavro\")\n}\n");
  write("docs/screenshot.png", Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d]));
  write("assets/fonts/Inter.woff2", Buffer.from([0x77, 0x4f, 0x46, 0x32, 0, 9, 9, 9, 0, 0, 7]));
  const lock = ["{", '  "lockfileVersion": 3,', '  "packages": {'];
  while (lock.length < LOCK_LINES - 2) lock.push(`    "node_modules/p${lock.length}": { "version": "1.0.${lock.length}" },`);
  lock.push("  }", "}");
  write("ui/package-lock.json", lock.join("\n") + "\n");
  return dir;
}

