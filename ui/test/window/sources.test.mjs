// The header's source switch and the pickers in the real window, on a
// repository the test makes: three commits on main, a branch feature from the
// second with a tag on its tip, and an origin that has main but no origin/HEAD.
import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { sourceJourneys } from "../journeys/sources.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const TAG = "v1.0";

/** `git diff --shortstat` as the diff summary writes it: "1 file +2 −1". */
function summaryOf(shortstat) {
  const n = (re) => Number(shortstat.match(re)?.[1] ?? 0);
  const files = n(/(\d+) files? changed/);
  return `${files} ${files === 1 ? "file" : "files"} +${n(/(\d+) insertions?/)} \u2212${n(/(\d+) deletions?/)}`;
}

describe("sources in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  let origin;
  let fixture;
  before(async () => {
    repo = makeRepo({ "a.txt": "one\n" });
    const commit = (file, text, msg) => {
      execFileSync("sh", ["-c", 'printf "%s" "$2" > "$1"', "sh", `${repo.dir}/${file}`, text]);
      repo.git("add", ".");
      repo.git("commit", "-q", "-m", msg);
    };
    commit("b.txt", "second\n", "second");
    repo.git("branch", "feature");
    commit("a.txt", "one\nthree\n", "third");
    repo.git("checkout", "-q", "feature");
    commit("c.txt", "feature\nwork\n", "feature work");
    repo.git("tag", "-a", TAG, "-m", TAG);
    repo.git("checkout", "-q", "main");
    origin = `${repo.dir}-origin.git`;
    execFileSync("git", ["clone", "-q", "--bare", repo.dir, origin]);
    repo.git("remote", "add", "origin", origin);
    repo.git("fetch", "-q", "origin");

    fixture = {
      repo: repo.name,
      commit: { files: ["b.txt"] },
      range: { base: "main", head: TAG, summary: summaryOf(repo.git("diff", "--shortstat", `main...${TAG}`)) },
      branch: { base: "feature", detected: false },
    };
    j = await startJourney({ recent: [repo.dir] });
    await j.openRecent(repo.name);
    await j.driver.waitFor(() => j.driver.execute("return !!document.querySelector('[data-testid=\"workspace-header\"]')"), "the review screen");
  });
  after(async () => {
    await j?.close();
    repo?.remove();
    if (origin) rmSync(origin, { recursive: true, force: true });
  });

  for (const [title, journey] of sourceJourneys) {
    it(title, async () => {
      await journey(windowApp(j), fixture);
    });
  }
});
