// An agent at work in a linked worktree (`git worktree add`), in the real
// window. There `.git` is a file and HEAD, the index and the branch's ref
// live in the main repository's git folder: a commit or a reset changes no
// file of the tree, yet the window's diff follows it.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";

const listedFiles = (j) => j.driver.execute("return [...document.querySelectorAll('[data-testid=\"file-tree\"] [data-path]')].map((e) => e.dataset.path)");

async function expectListed(j, want, what) {
  await j.driver.waitFor(async () => JSON.stringify(await listedFiles(j)) === JSON.stringify(want), `${want.join(", ")} listed ${what}`);
}

describe("a linked worktree in the window", { skip: windowMissing() ?? false }, () => {
  let repo;
  let place;
  let tree;
  let j;
  before(async () => {
    repo = makeRepo({ "src/a.ts": "export const a = 1;\n", "src/b.ts": "export const b = 1;\n" });
    place = mkdtempSync(join(tmpdir(), "tavro-journey-worktree-"));
    tree = join(place, "agent-tree");
    repo.git("worktree", "add", "-q", "-b", "agent", tree);
    writeFileSync(join(tree, "src/a.ts"), "export const a = 2;\n");
    writeFileSync(join(tree, "src/b.ts"), "export const b = 2;\n");
    j = await startJourney({ recent: [tree] });
  });
  after(async () => {
    await j?.close();
    repo?.remove();
    if (place) rmSync(place, { recursive: true, force: true });
  });

  const inTree = (...args) => repo.git("-C", tree, ...args);

  it("drops what the agent commits and brings back what it resets, with no file of the tree written", async () => {
    await j.openRecent("agent-tree");
    await expectListed(j, ["src/a.ts", "src/b.ts"], "at the start");
    await j.driver.waitFor(() => j.driver.execute("return !!document.querySelector('[data-testid=\"watch-state\"]')"), "the tree watched");

    inTree("add", "src/a.ts");
    inTree("commit", "-q", "-m", "agent: a");
    await expectListed(j, ["src/b.ts"], "once a.ts is committed");
    await j.pickFile("src/b.ts");
    await j.waitForRows();
    assert.ok(
      (await j.codeLines()).some((line) =>
        line
          .map((s) => s.text)
          .join("")
          .includes("export const b = 2;"),
      ),
    );
    await j.screenshot("worktree-after-commit");

    inTree("reset", "-q", "--soft", "HEAD~1");
    await expectListed(j, ["src/a.ts", "src/b.ts"], "once the commit is reset");
    // The reloaded diff still follows the keyboard: the cursor moves down a line.
    const cursor = () => j.driver.execute("return Number(document.querySelector('[data-cursor]')?.getAttribute('data-row') ?? -1)");
    const row = await cursor();
    await j.keys("j");
    await j.driver.waitFor(async () => (await cursor()) === row + 1, "the cursor a line down after j");

    inTree("commit", "-q", "-am", "agent: all");
    await j.driver.waitFor(
      () => j.driver.execute("return document.querySelector('[data-testid=\"diff-placeholder\"]')?.textContent ?? null"),
      "the clean text",
    );
    assert.deepEqual(await listedFiles(j), []);
    await j.screenshot("worktree-all-committed");
  });
});

// A merge that stopped on a conflict: the conflicted file is read as the
// work tree has it against HEAD, so the markers the agent must resolve show.
describe("a merge stopped on a conflict in the window", { skip: windowMissing() ?? false }, () => {
  let repo;
  let j;
  before(async () => {
    repo = makeRepo({ "src/a.ts": "export const a = 1;\n" });
    repo.git("checkout", "-q", "-b", "agent");
    writeFileSync(join(repo.dir, "src/a.ts"), "export const a = 2;\n");
    repo.git("commit", "-q", "-am", "agent: a is 2");
    repo.git("checkout", "-q", "main");
    writeFileSync(join(repo.dir, "src/a.ts"), "export const a = 3;\n");
    repo.git("commit", "-q", "-am", "main: a is 3");
    assert.throws(() => repo.git("merge", "-q", "agent"));
    j = await startJourney({ recent: [repo.dir] });
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  it("shows the conflicted file with its markers", async () => {
    await j.openRecent(repo.name);
    await expectListed(j, ["src/a.ts"], "with the conflict");
    await j.pickFile("src/a.ts");
    await j.waitForRows();
    const text = (await j.codeLines()).map((line) => line.map((s) => s.text).join(""));
    for (const want of ["<<<<<<< HEAD", "export const a = 3;", "=======", "export const a = 2;", ">>>>>>> agent"])
      assert.ok(
        text.some((line) => line.includes(want)),
        `${want} in ${JSON.stringify(text)}`,
      );
    await j.screenshot("conflict-markers");
  });
});
