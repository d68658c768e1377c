// A repository made with git whose working tree holds every kind of change
// the diff view draws: edits in two hunks, an added, a deleted and a
// renamed-only file, an image, another binary file and a 5,000-line lockfile.
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { makeRepo } from "./support/journey.mjs";

export const LOCK_LINES = 5000;

export function changeRepo() {
  const store = Array.from({ length: 40 }, (_, i) => `export const value${i} = ${i}; // line ${i + 1}`);
  const edited = [...store];
  edited[2] = "export const value2 = 20; // line 3";
  edited[34] = "export const value34 = 340; // line 35";
  edited.splice(35, 0, "export const added = true;");
  const lock = ["{", '  "lockfileVersion": 3,', '  "packages": {'];
  while (lock.length < LOCK_LINES - 2) lock.push(`    "node_modules/p${lock.length}": { "version": "1.0.${lock.length}" },`);
  lock.push("  }", "}");

  const repo = makeRepo(
    {
      "src/stores/repoStore.ts": store.join("\n") + "\n",
      "src/legacy/poller.py": "import time\n\ndef poll(fn, every=2.0):\n    while not fn():\n        time.sleep(every)\n",
      "src/lib/strings.ts": "export const trim = (s: string) => s.trim();\n",
      "assets/fonts/Inter.woff2": Buffer.from([0x77, 0x4f, 0x46, 0x32, 0, 1, 2, 3, 0, 0]),
    },
    {
      "src/stores/repoStore.ts": edited.join("\n") + "\n",
      "src/review/inbox.rs":
        'use std::path::PathBuf;\n\n/// The inbox file lives in the user\'s data folder; every operation opens its own connection, so a slow agent never holds a lock that the review screen waits for, and a crash leaves nothing half written behind it for the next start.\npub fn inbox_path(home: &str) -> PathBuf {\n    PathBuf::from(home).join(".tavro")\n}\n',
      "docs/screenshot.png": Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d]),
      "assets/fonts/Inter.woff2": Buffer.from([0x77, 0x4f, 0x46, 0x32, 0, 9, 9, 9, 0, 0, 7]),
      "ui/package-lock.json": lock.join("\n") + "\n",
    },
  );
  rmSync(join(repo.dir, "src/legacy/poller.py"));
  mkdirSync(join(repo.dir, "src/util"));
  repo.git("mv", "src/lib/strings.ts", "src/util/strings.ts");
  return repo;
}
