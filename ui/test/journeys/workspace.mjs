// Journeys through the review workspace's panes, search and live reload,
// written once for every engine (adapter as in diff.mjs and marks.mjs).
// `fixture` holds:
//   search { path, query, count }   a file and a query that matches `count` of its rows (unified)
//   clean { name }                  a repository in the recent list whose working tree is clean
//   live { path, text, change(n) }  change(1) edits the clean repository's tree so that `path`
//                                   appears with two hunks or more; change(2) edits `path` again,
//                                   adding a line with `text` after its other changes
import assert from "node:assert/strict";
import { openFile, scrollerOf, waitFor } from "./diff.mjs";

// WebKit's screenshot may show the frame before the last change; give it one to paint.
const screenshot = async (app, name) => {
  if (!app.screenshot) return;
  await new Promise((r) => setTimeout(r, 300));
  await app.screenshot(name);
};

const cursorRow = (app) => app.run(() => Number(document.querySelector("[data-cursor]")?.getAttribute("data-row") ?? -1));
const counter = (app) => app.run(() => document.querySelector('[data-testid="search-counter"]')?.textContent ?? null);
const markedRows = (app) =>
  app.run(() => [...document.querySelectorAll(".tavro-match")].map((e) => Number(e.closest("[data-diff-row]").dataset.row)).sort((a, b) => a - b));
const shownPath = (app) => app.run(() => document.querySelector('[data-pane="diff"] [data-testid="diff-scroll"]')?.dataset.file ?? null);
const focusedPane = (app) => app.run(() => [...document.querySelectorAll("[data-pane-focused]")].map((e) => e.dataset.pane));

async function expectCounter(app, want, what) {
  await waitFor(app, `the counter ${want} ${what}`, (w) => document.querySelector('[data-testid="search-counter"]')?.textContent === w, want);
}

async function expectCursorOn(app, row, what) {
  await waitFor(app, `cursor on row ${row} ${what}`, (r) => document.querySelector("[data-cursor]")?.getAttribute("data-row") === String(r), row);
}

async function expectShown(app, path, what) {
  await waitFor(app, `${path} shown ${what}`, (p) => document.querySelector('[data-pane="diff"] [data-testid="diff-scroll"]')?.dataset.file === p, path);
}

/** Visible rows of the file tree, in order: { dir } or { path }. */
const treeRows = (app) =>
  app.run(() =>
    [...document.querySelectorAll('[data-testid="file-tree"] [data-dir], [data-testid="file-tree"] [data-path]')]
      .map((e) => ({ top: e.getBoundingClientRect().top, row: e.dataset.dir !== undefined ? { dir: e.dataset.dir } : { path: e.dataset.path } }))
      .sort((a, b) => a.top - b.top)
      .map((e) => e.row),
  );

async function expectSelected(app, path, what) {
  await waitFor(
    app,
    `${path} selected ${what}`,
    (p) => document.querySelector('[data-testid="file-tree"] [role="treeitem"][aria-selected="true"] [data-path]')?.dataset.path === p,
    path,
  );
}

async function focusTree(app) {
  await app.chord("Control", "w");
  await waitFor(app, "the Ctrl-w pop-up", () => document.querySelector('[role="status"][aria-label="Ctrl-w prefix"]'));
  await app.press("h");
  await waitFor(app, "the tree focused", () => document.querySelector('[data-pane="tree"][data-pane-focused]'));
}

async function focusDiff(app) {
  await app.chord("Control", "w");
  await app.press("l");
  await waitFor(app, "the diff focused", () => document.querySelector('[data-pane="diff"][data-pane-focused]'));
}

export const workspaceJourneys = [
  [
    "searches with /, steps with n, N and Shift+Enter, and closes with Escape",
    async (app, fx) => {
      const { path, query, count } = fx.search;
      await openFile(app, path);
      await expectCursorOn(app, 0, "on opening");
      await app.press("/");
      await waitFor(app, "the search input focused", () => document.activeElement?.id === "diff-search-input");
      assert.equal(await counter(app), "", "an empty query shows no counter");
      assert.equal(await app.run(() => document.querySelector('[role="status"][aria-label="Editor status"]').textContent.startsWith("SEARCH")), true);
      await app.type(query);
      await expectCounter(app, `1/${count}`, "after typing");
      const marked = await markedRows(app);
      assert.equal(marked.length, count, `rows marked ${marked}`);
      // The cursor went to the first match.
      assert.equal(await cursorRow(app), marked[0]);
      await screenshot(app, "workspace-search");

      await app.chord("Shift", "Enter");
      await expectCounter(app, `${count}/${count}`, "after Shift+Enter wraps back");
      await expectCursorOn(app, marked[count - 1], "after Shift+Enter");
      await app.press("Enter");
      await waitFor(app, "the bar closed", () => !document.querySelector('[data-testid="search-bar"]'));
      assert.deepEqual(await markedRows(app), marked, "the committed query keeps its marks");
      await app.press("n");
      await expectCursorOn(app, marked[0], "after n wraps forward");
      await app.press("n");
      await expectCursorOn(app, marked[1], "after n");
      await app.press("N");
      await expectCursorOn(app, marked[0], "after N");

      // Folding puts the cursor on the hunk's header; n reaches back into the folded hunk and unfolds it.
      await app.press("z", "M");
      await waitFor(
        app,
        "every hunk folded",
        (s) => [...document.querySelectorAll(s + " [data-diff-row]")].every((r) => r.textContent.includes("folded")),
        scrollerOf(path),
      );
      await expectCursorOn(app, 0, "after zM");
      await app.press("n");
      await expectCursorOn(app, marked[0], "after n into a folded hunk");

      await app.press("Escape");
      await waitFor(app, "the marks cleared", () => !document.querySelector(".tavro-match"));

      await app.press("/");
      await waitFor(app, "the search input focused", () => document.activeElement?.id === "diff-search-input");
      await app.type("zzqxqz");
      await expectCounter(app, "no match", "for a query that matches nothing");
      await app.press("Escape");
      await waitFor(
        app,
        "the bar closed and the query cleared",
        () => !document.querySelector('[data-testid="search-bar"]') && !document.querySelector(".tavro-match"),
      );
      await app.press("?");
      await waitFor(app, "the shortcuts dialog", () => document.querySelector('[role="dialog"]'));
      await app.press("Escape");
      await waitFor(app, "the dialog closed", () => !document.querySelector('[role="dialog"]'));
      await app.press("z", "R");
    },
  ],
  [
    "moves through the tree with j, k, 5j, gg and G, and folds its directories with h and l",
    async (app) => {
      await app.press("z");
      const popup = await waitFor(app, "the z pop-up", () => document.querySelector('[role="status"][aria-label="z prefix"]')?.textContent);
      assert.equal(popup, "zthen…atoggle foldoopen foldcclose foldRopen allMclose all");
      assert.equal(await app.run(() => document.querySelector('[data-testid="pending-keys"]')?.textContent), "z");
      await screenshot(app, "workspace-which-key");
      await app.press("Escape");
      await waitFor(
        app,
        "the pop-up gone",
        () => !document.querySelector('[role="status"][aria-label="z prefix"]') && !document.querySelector('[data-testid="pending-keys"]'),
      );
      await focusTree(app);
      const paths = (await treeRows(app)).flatMap((r) => (r.path ? [r.path] : []));
      assert.ok(paths.length >= 7, `the change has seven files or more: ${paths}`);
      const steps = [
        [["g", "g"], 0],
        [["j"], 1],
        [["k"], 0],
        [["5", "j"], 5],
        [["k"], 4],
        [["G"], paths.length - 1],
        [["2", "G"], 1],
      ];
      for (const [keys, at] of steps) {
        await app.press(...keys);
        await expectSelected(app, paths[at], `after ${keys.join("")}`);
      }
      assert.deepEqual(await focusedPane(app), ["tree"]);
      await screenshot(app, "workspace-tree-focus");

      // A directory with a file before it and a file after it.
      const rows = await treeRows(app);
      const holds = (dir, path) => path.slice(0, path.lastIndexOf("/")) === dir;
      const at = rows.findIndex(
        (r, i) =>
          r.dir &&
          rows.some((x) => x.path && holds(r.dir, x.path)) &&
          rows.slice(0, i).some((x) => x.path) &&
          rows.slice(i + 1).some((x) => x.path && !x.path.startsWith(r.dir + "/")),
      );
      assert.ok(at > 0, "the tree has a directory with files of its own between files");
      const dir = rows[at].dir;
      const inside = rows.find((r) => r.path && holds(dir, r.path)).path;
      const before = rows
        .slice(0, at)
        .filter((r) => r.path)
        .pop().path;
      const after = rows.slice(at + 1).find((r) => r.path && !r.path.startsWith(dir + "/")).path;
      const expanded = () => app.run((d) => document.querySelector(`[data-dir="${d}"]`).getAttribute("aria-expanded"), dir);

      await app.click(`[data-path="${inside}"]`);
      await expectSelected(app, inside, "after its click");
      await app.press("h");
      await waitFor(
        app,
        `${dir} collapsed`,
        (d, p) => document.querySelector(`[data-dir="${d}"]`).getAttribute("aria-expanded") === "false" && !document.querySelector(`[data-path="${p}"]`),
        dir,
        inside,
      );
      await app.press("l");
      await waitFor(app, `${dir} open again`, (p) => document.querySelector(`[data-path="${p}"]`), inside);
      assert.equal(await expanded(), "true");

      // j and k skip the files of a collapsed directory.
      await app.click(`[data-dir="${dir}"]`);
      await waitFor(app, `${dir} collapsed by its row`, (d) => document.querySelector(`[data-dir="${d}"]`).getAttribute("aria-expanded") === "false", dir);
      await app.click(`[data-path="${before}"]`);
      await expectSelected(app, before, "after its click");
      await app.press("j");
      await expectSelected(app, after, "after j over the collapsed directory");
      await app.press("k");
      await expectSelected(app, before, "after k over it");
      await app.click(`[data-dir="${dir}"]`);
      await focusDiff(app);
    },
  ],
  [
    "Ctrl-w l with the comments pane closed stays on the diff; with it open it moves there",
    async (app, fx) => {
      await openFile(app, fx.search.path);
      assert.deepEqual(await focusedPane(app), ["diff"]);
      await app.chord("Control", "w");
      await app.press("L");
      await waitFor(app, "the pop-up gone", () => !document.querySelector('[role="status"][aria-label="Ctrl-w prefix"]'));
      assert.deepEqual(await focusedPane(app), ["diff"], "the diff is the last pane");

      await app.click('[data-testid="comments-toggle"]');
      await waitFor(app, "the comments pane", () => document.querySelector('[data-pane="comments"]'));
      await app.chord("Control", "w");
      await app.press("l");
      await waitFor(app, "the comments focused", () => document.querySelector('[data-pane="comments"][data-pane-focused]'));
      await screenshot(app, "workspace-comments-focus");
      // Closing the focused pane hands the focus back to the diff.
      await app.click('[aria-label="Close comments"]');
      await waitFor(
        app,
        "the diff focused again",
        () => !document.querySelector('[data-pane="comments"]') && document.querySelector('[data-pane="diff"][data-pane-focused]'),
      );
      const status = await app.run(() => document.querySelector('[role="status"][aria-label="Editor status"]').textContent);
      assert.ok(status.startsWith("NORMAL" + fx.search.path), status);
    },
  ],
  [
    "a clean working tree says so; files changed on disk appear without the skeleton and keep the reader's place",
    async (app, fx) => {
      await app.click('[data-testid="repo-button"]');
      await waitFor(
        app,
        "the recent list",
        (n) => [...document.querySelectorAll('[aria-label="Recent repositories"] button')].some((b) => b.querySelector("span")?.textContent === n),
        fx.clean.name,
      );
      await app.run(
        (n) =>
          [...document.querySelectorAll('[aria-label="Recent repositories"] button')]
            .find((b) => b.querySelector("span")?.textContent === n)
            .setAttribute("data-journey-target", ""),
        fx.clean.name,
      );
      await app.click('[aria-label="Recent repositories"] button[data-journey-target]');
      await waitFor(
        app,
        "the repository open",
        () => document.querySelector('[data-testid="workspace-header"]') && !document.querySelector('[role="status"][aria-label="Loading changes"]'),
      );
      await app.click('[aria-label="Diff source"] [data-value="workingTree"]');
      // The clean text promises live updates once the tree is watched.
      await waitFor(app, "the tree watched", () => document.querySelector('[data-testid="watch-state"]'));
      const empty = await waitFor(app, "the clean text", () => document.querySelector('[data-testid="diff-placeholder"]')?.textContent);
      assert.equal(empty, "Working tree is cleanNothing to review. When your agent edits files, they show up here — watch mode is on.");
      await screenshot(app, "workspace-clean");

      // Every loading skeleton from here on is counted.
      await app.run(() => {
        window.__skeletons = 0;
        new MutationObserver(() => {
          if (document.querySelector('[aria-label="Loading changes"]')) window.__skeletons++;
        }).observe(document.body, { childList: true, subtree: true });
      });
      await fx.live.change(1);
      await waitFor(app, `${fx.live.path} listed`, (p) => document.querySelector(`[data-testid="file-tree"] [data-path="${p}"]`), fx.live.path);
      // The tree's first file is shown; the reader picks the one to read.
      await openFile(app, fx.live.path);
      await expectShown(app, fx.live.path, "once it changed");

      // The reader's place: a folded hunk and the cursor on a row before it.
      const sel = scrollerOf(fx.live.path);
      const header = await app.run(
        (s) =>
          Math.max(
            ...[...document.querySelectorAll(s + " [data-diff-row]")]
              .filter((r) => r.querySelector('[aria-label="Fold hunk"]'))
              .map((r) => Number(r.dataset.row)),
          ),
        sel,
      );
      assert.ok(header > 2, "the file has a second hunk");
      await app.click(`${sel} [data-row="${header}"] button[aria-label="Fold hunk"]`);
      await waitFor(app, "the hunk folded", (s, h) => document.querySelector(`${s} [data-row="${h}"]`).textContent.includes("folded"), sel, header);
      await app.press("g", "g", "j", "j");
      await expectCursorOn(app, 2, "before the reload");

      await fx.live.change(2);
      await waitFor(app, "the edit drawn", (s, t) => document.querySelector(s)?.textContent.includes(t), sel, fx.live.text);
      assert.equal(await shownPath(app), fx.live.path);
      assert.equal(await cursorRow(app), 2, "the cursor stays on its row");
      const folded = await app.run((s) => [...document.querySelectorAll(s + " [data-diff-row]")].filter((r) => r.textContent.includes("folded")).length, sel);
      assert.equal(folded, 1, "the fold is kept");
      assert.equal(await app.run(() => window.__skeletons), 0, "no loading skeleton while reloading");
      await screenshot(app, "workspace-live-reload");
    },
  ],
];
