// A repository with the refs of a large project: 20 branches and 1,000 tags
// (see manyRefs in test/journeys/refPickers.mjs), made with one git call for
// the refs. The branches other than main stay on the first commit; main and
// the tags are on the second, which changes one file.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { manyRefs } from "../../journeys/refPickers.mjs";

/** Adds the refs to `repo` (of makeRepo, one commit on main); answers their names in the list's order. */
export function addManyRefs(repo, branches = 20, tags = 1000) {
  const first = repo.git("rev-parse", "HEAD").trim();
  writeFileSync(join(repo.dir, "tagged.txt"), "tagged\n");
  repo.git("add", "tagged.txt");
  repo.git("commit", "-q", "-m", "tagged");
  const second = repo.git("rev-parse", "HEAD").trim();
  const refs = manyRefs(branches, tags);
  const lines = [
    ...refs.branches.filter((b) => b !== "main").map((b) => `create refs/heads/${b} ${first}`),
    ...refs.tags.map((t) => `create refs/tags/${t} ${second}`),
  ];
  execFileSync("git", ["-C", repo.dir, "update-ref", "--stdin"], { input: lines.join("\n") + "\n" });
  return [...refs.branches, ...refs.tags];
}
