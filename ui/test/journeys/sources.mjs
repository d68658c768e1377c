// Journeys through the header's source switch and the left pane's pickers,
// written once for every engine (adapter as in diff.mjs). `fixture` holds:
//   repo                 the name of the open repository in the recent list
//   commit { files }     the paths the second listed commit changes
//   range { base, head, tag, summary }  a range whose head is a tag, and its summary text
//   branch { base, detected }  the base to choose, and whether one is found without asking
import assert from "node:assert/strict";
import { waitFor } from "./diff.mjs";

const TARGET = "data-journey-target";

/** Clicks the first element of `css` whose trimmed text is `text`. */
async function clickText(app, css, text) {
  await waitFor(
    app,
    `${css} "${text}"`,
    (s, t, mark) => {
      document.querySelectorAll(`[${mark}]`).forEach((e) => e.removeAttribute(mark));
      const el = [...document.querySelectorAll(s)].find((e) => e.textContent.trim() === t);
      el?.setAttribute(mark, "");
      return !!el;
    },
    css,
    text,
    TARGET,
  );
  await app.click(`[${TARGET}]`);
}

export async function chooseSource(app, kind) {
  await app.click(`[aria-label="Diff source"] [data-value="${kind}"]`);
  await waitFor(
    app,
    `source ${kind}`,
    // The review left behind stays drawn, its controls idle, until the new one lands.
    (k) =>
      document.querySelector(`[aria-label="Diff source"] [data-value="${k}"]`)?.getAttribute("aria-checked") === "true" &&
      !document.querySelector("[data-stale]"),
    kind,
  );
}

/** Opens the ref select labelled `label` and picks `name` in its list. */
async function pickRef(app, label, name) {
  await app.click(`button[aria-label="${label}"]`);
  await clickText(app, '[role="option"]', name);
  await expectPicked(app, label, name);
}

/** Waits until the ref select labelled `label` shows `name`, its list closed. */
export async function expectPicked(app, label, name) {
  await waitFor(
    app,
    `${label} shows ${name}`,
    (l, n) => document.querySelector(`button[aria-label="${l}"]`)?.textContent.trim() === n && !document.querySelector('[role="listbox"]'),
    label,
    name,
  );
}

const treePaths = (app) => app.run(() => [...document.querySelectorAll('[data-testid="file-tree"] [data-path]')].map((e) => e.dataset.path).sort());

/** Waits until the tree lists `paths` (in any order); another commit's tree follows its rows by a render. */
export async function expectTree(app, paths, what) {
  const want = [...paths].sort();
  await waitFor(
    app,
    what,
    (w) => {
      const got = [...document.querySelectorAll('[data-testid="file-tree"] [data-path]')].map((e) => e.dataset.path).sort();
      return JSON.stringify(got) === w;
    },
    JSON.stringify(want),
  ).catch(async (err) => {
    assert.deepEqual(await treePaths(app), want, what);
    throw err;
  });
}

const pickerState = (app) =>
  app.run(() => {
    const picker = document.querySelector('[data-testid="base-picker"]');
    return {
      title: picker?.querySelector("h2")?.textContent ?? null,
      text: picker?.querySelector("p")?.textContent ?? null,
      value: picker?.querySelector('button[aria-label="Base branch"]')?.textContent.trim() ?? null,
      tree: !!document.querySelector('[data-testid="file-tree"]'),
    };
  });

export const sourceJourneys = [
  [
    "switches to Commit and picks the second commit, whose diff shows",
    async (app, fx) => {
      await chooseSource(app, "commit");
      await waitFor(app, "two commits listed", () => document.querySelectorAll('[data-testid="commit-list"] [data-commit-id]').length >= 2);
      const rows = await app.run(() =>
        [...document.querySelectorAll('[data-testid="commit-list"] [data-commit-id]')].map((b) => ({
          id: b.dataset.commitId,
          current: b.getAttribute("aria-current"),
        })),
      );
      assert.equal(rows[0].current, "true", "Commit starts at the newest commit");
      await app.click(`[data-commit-id="${rows[1].id}"]`);
      await waitFor(
        app,
        "the second commit selected",
        (id) =>
          document.querySelector(`[data-commit-id="${id}"]`)?.getAttribute("aria-current") === "true" &&
          !document.querySelector('[data-commit-id][aria-current]:not([data-commit-id="' + id + '"])'),
        rows[1].id,
      );
      await expectTree(app, fx.commit.files, "the second commit's files");
      await app.click(`[data-path="${fx.commit.files[0]}"]`);
      await waitFor(app, "its diff", (p) => document.querySelector(`[data-testid="diff-scroll"][data-file="${p}"] [data-diff-row]`), fx.commit.files[0]);
      await app.screenshot?.("sources-commit");
    },
  ],
  [
    "a click on another commit keeps the drawn diff until the next one's rows replace it, never the skeleton",
    async (app) => {
      await chooseSource(app, "commit");
      await waitFor(
        app,
        "a commit's rows",
        () => document.querySelector('[data-testid="diff-scroll"] [data-diff-row]') && !document.querySelector("[data-stale]"),
      );
      const other = await app.run(() => document.querySelector('[data-testid="commit-list"] [data-commit-id]:not([aria-current="true"])').dataset.commitId);
      // Every change to the page until the next rows are in: none may lack rows or show the skeleton.
      await app.run(() => {
        const seen = (window.__journeySwitch = { skeleton: false, bare: false, stale: false });
        const check = () => {
          seen.skeleton ||= !!document.querySelector('[data-testid="loading-skeleton"]');
          seen.bare ||= !document.querySelector('[data-testid="diff-scroll"] [data-diff-row]');
          seen.stale ||= !!document.querySelector("[data-stale]");
        };
        seen.observer = new MutationObserver(check);
        seen.observer.observe(document.body, { subtree: true, childList: true, attributes: true });
        return true;
      });
      await app.click(`[data-commit-id="${other}"]`);
      await waitFor(
        app,
        "the other commit's rows",
        (id) =>
          document.querySelector(`[data-commit-id="${id}"]`)?.getAttribute("aria-current") === "true" &&
          !document.querySelector("[data-stale]") &&
          document.querySelector('[data-testid="diff-scroll"] [data-diff-row]'),
        other,
      );
      const seen = await app.run(() => {
        const { observer, ...seen } = window.__journeySwitch;
        observer.disconnect();
        return seen;
      });
      // `stale` tells whether a change was seen between the click and the answer at all (a fake back end may answer first).
      assert.deepEqual({ skeleton: seen.skeleton, bare: seen.bare }, { skeleton: false, bare: false }, `seen while switching: ${JSON.stringify(seen)}`);
    },
  ],
  [
    "compares a branch with a tag through the range pickers, using the merge base",
    async (app, fx) => {
      const { base, head, summary } = fx.range;
      await chooseSource(app, "range");
      await pickRef(app, "Base", base);
      await pickRef(app, "Head", head);
      const shown = await waitFor(
        app,
        "the range's summary",
        (s) => {
          const line = document.querySelector('[data-testid="merge-base-line"]')?.textContent.replace(/\s+/g, " ").trim();
          const sum = document.querySelector('[data-testid="diff-summary"]')?.textContent.replace(/\s+/g, " ").trim();
          return sum === s
            ? {
                line,
                sum,
                headIcon: document.querySelector('button[aria-label="Head"] [data-ref-kind]')?.dataset.refKind,
                baseIcon: document.querySelector('button[aria-label="Base"] [data-ref-kind]')?.dataset.refKind,
              }
            : null;
        },
        summary,
      );
      assert.equal(shown.line, `Comparing ${base}...${head} using merge-base (three-dot).`);
      assert.deepEqual([shown.baseIcon, shown.headIcon], ["branch", "tag"]);
      await app.screenshot?.("sources-range");
    },
  ],
  [
    "keeps the base branch chosen once, after closing and reopening the repository",
    async (app, fx) => {
      const { base, detected } = fx.branch;
      await chooseSource(app, "branchVsBase");
      await waitFor(app, "the base picker", () => document.querySelector('[data-testid="base-picker"]'));
      if (!detected) {
        const asking = await waitFor(app, "the base question", () => {
          const p = document.querySelector('[data-testid="base-picker"]');
          return (
            p && {
              title: p.querySelector("h2").textContent,
              text: p.querySelector("p").textContent,
              tree: !!document.querySelector('[data-testid="file-tree"]'),
            }
          );
        });
        assert.deepEqual(asking, {
          title: "Choose this repository\u2019s base branch",
          text: "origin/HEAD is not configured, so Tavro will not guess. Choose once; this is saved for this repo.",
          tree: false,
        });
        await app.screenshot?.("sources-branch-ask");
      }
      await pickRef(app, "Base branch", base);
      await waitFor(app, "the branch's files", () => document.querySelector('[data-testid="file-tree"] [data-path]'));
      const chosen = await pickerState(app);
      assert.equal(chosen.title, "Compare branch with base");
      assert.match(chosen.text, new RegExp(`^Showing everything on \\S+ since it diverged from ${base.replace(/[/.]/g, "\\$&")}\\.$`));

      await app.click('[data-testid="repo-button"]');
      await clickText(app, '[aria-label="Recent repositories"] button > span:first-of-type', fx.repo);
      await waitFor(app, "the repository reopened", () => document.querySelector('[data-testid="workspace-header"]'));
      await chooseSource(app, "branchVsBase");
      await waitFor(
        app,
        `base ${base} kept`,
        (b) => {
          const p = document.querySelector('[data-testid="base-picker"]');
          return (
            p?.querySelector("h2").textContent === "Compare branch with base" &&
            p.querySelector('button[aria-label="Base branch"]').textContent.trim() === b &&
            document.querySelector('[data-testid="file-tree"] [data-path]')
          );
        },
        base,
      );
      await app.screenshot?.("sources-branch-kept");
    },
  ],
];
