// Opening a recent repository and moving between its commits in the real
// window, by mouse and by keyboard: each step ends with the chosen commit's
// rows drawn, its summary in the diff bar and the header on the commit source.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { waitFor } from "../journeys/diff.mjs";
import { expectTree } from "../journeys/sources.mjs";
import { inReview, onWelcome, switchRepository } from "../journeys/welcome.mjs";
import { makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

// Clean, so it opens at its newest commit; each commit changes a file of its own.
const COMMITS = [
  ["src/alpha.c", "int alpha = 1;\n", "Add alpha"],
  ["src/beta.c", "int beta = 2;\n", "Add beta"],
  ["lib/gamma.c", "int gamma = 3;\n", "Add gamma"],
];

/** Waits until the diff shows `path` with its code `text`, the commit label reads `summary` and the header's source is Commit. */
const shows = (app, path, text, summary) =>
  waitFor(
    app,
    `${path} of "${summary}" drawn`,
    (p, t, s) => {
      const rows = [...document.querySelectorAll(`[data-testid="diff-scroll"][data-file="${CSS.escape(p)}"] [data-code-line]`)];
      const source = document.querySelector('[aria-label="Diff source"] [aria-checked="true"]')?.getAttribute("data-value");
      const bar = document.querySelector('[data-pane="diff"] > div')?.textContent ?? "";
      return rows.some((r) => r.textContent.includes(t)) && source === "commit" && bar.includes(s);
    },
    path,
    text.trim(),
    summary,
  );

const idOf = (repo, rev) => repo.git("rev-parse", rev).trim();

describe("opening a repository and switching commits in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let app;
  let repo;
  before(async () => {
    repo = makeRepo({ "README.md": "start\n" });
    for (const [path, text, summary] of COMMITS) {
      mkdirSync(dirname(join(repo.dir, path)), { recursive: true });
      writeFileSync(join(repo.dir, path), text);
      repo.git("add", path);
      repo.git("commit", "-q", "-m", summary);
    }
    j = await startJourney({ recent: [repo.dir] });
    app = windowApp(j);
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  it("by mouse: a click on the recent entry draws the newest commit, a click on an older one draws it", async () => {
    await onWelcome(app);
    await j.openRecent(repo.name);
    await inReview(app, repo.name);
    const [newestPath, newestText, newestSummary] = COMMITS[2];
    await shows(app, newestPath, newestText, newestSummary);
    const [path, text, summary] = COMMITS[0];
    await j.click(`[data-commit-id="${idOf(repo, "HEAD~2")}"]`);
    await shows(app, path, text, summary);
    assert.equal(await app.run((id) => document.querySelector(`[data-commit-id="${id}"]`).getAttribute("aria-current"), idOf(repo, "HEAD~2")), "true");
    await expectTree(app, ["src/alpha.c"], "the older commit's tree");
    await j.screenshot("open-switch-mouse");
    await switchRepository(app);
  });

  it("by keyboard: Enter on the welcome screen opens it, Tab and Enter on a commit draw that commit", async () => {
    await onWelcome(app);
    await app.run(() => document.activeElement?.blur());
    await app.press("Enter");
    await inReview(app, repo.name);
    const [newestPath, newestText, newestSummary] = COMMITS[2];
    await shows(app, newestPath, newestText, newestSummary);
    const second = `[data-commit-id="${idOf(repo, "HEAD~1")}"]`;
    await waitFor(app, "the commit list", (s) => document.querySelector(s), second);
    await app.run(() => document.activeElement?.blur());
    let reached = false;
    for (let i = 0; i < 40 && !reached; i++) {
      await app.press("Tab");
      reached = await app.run((s) => document.activeElement === document.querySelector(s), second);
    }
    assert.ok(reached, "Tab reaches the second commit");
    await app.press("Enter");
    const [path, text, summary] = COMMITS[1];
    await shows(app, path, text, summary);
    await expectTree(app, ["src/beta.c"], "the second commit's tree");
    await j.screenshot("open-switch-keyboard");
  });
});

// WebKit gives a box with an opacity or transform animation a composited
// layer of its own, and under software GL the first frame with a new layer
// took 200-300 ms: the open's spinner and skeleton animate painted properties.
const COMPOSITED = ["opacity", "transform", "translate", "rotate", "scale", "filter", "backdropFilter"];

describe("the animations of an open in the window", { skip: windowMissing() ?? false }, () => {
  let j;
  let repo;
  before(async () => {
    repo = makeRepo({ "src/alpha.c": "int alpha = 1;\n" }, { "src/alpha.c": "int alpha = 2;\n" });
    j = await startJourney({ recent: [repo.dir] });
  });
  after(async () => {
    await j?.close();
    repo?.remove();
  });

  it("the spinner and the skeleton pulse are painted in place, no box gets an opacity or transform animation", async () => {
    const app = windowApp(j);
    await onWelcome(app);
    await app.run((composited) => {
      // The diff's answer is held back a while, so the skeleton is drawn however fast the back end is.
      const ipc = window.__TAVRO_IPC__;
      const invoke = ipc.invoke.bind(ipc);
      ipc.invoke = (cmd, args) =>
        cmd === "working_tree_diff" ? invoke(cmd, args).then((v) => new Promise((r) => setTimeout(() => r(v), 500))) : invoke(cmd, args);
      const seen = (window.__journeyAnimations = { names: new Set(), boxes: [] });
      seen.observer = new MutationObserver(() => {
        for (const a of document.getAnimations()) {
          const target = a.effect?.target;
          const props = [...new Set((a.effect?.getKeyframes() ?? []).flatMap((k) => Object.keys(k)))].filter((p) => composited.includes(p));
          seen.names.add(a.animationName ?? "");
          // An SVG shape inside an icon is repainted, never composited on its own.
          if (props.length && !(target instanceof SVGElement && !(target instanceof SVGSVGElement)))
            seen.boxes.push(`${a.animationName} on ${target?.tagName}.${target?.getAttribute("class")}: ${props}`);
        }
      });
      seen.observer.observe(document.body, { subtree: true, childList: true, attributes: true });
      return true;
    }, COMPOSITED);
    await j.openRecent(repo.name);
    await inReview(app, repo.name);
    await waitFor(app, "the rows", () => document.querySelector('[data-testid="diff-scroll"] [data-code-line]'));
    const seen = await app.run(() => {
      const s = window.__journeyAnimations;
      s.observer.disconnect();
      return { names: [...s.names], boxes: s.boxes };
    });
    assert.deepEqual(seen.boxes, []);
    // Both were on screen while the open waited for the back end.
    assert.ok(seen.names.includes("tavro-spin"), `the spinner turned (seen: ${seen.names})`);
    assert.ok(seen.names.includes("tavro-pulse"), `the skeleton pulsed (seen: ${seen.names})`);
  });
});
