// Journeys of the review screen's keys and panes when something else is in
// the way: a dialog or an open list over the diff, a comment whose file left
// the change, a watch or a list that failed. Written once for every engine
// (adapter as in diff.mjs). `fixture` holds:
//   working { path }          a working-tree file of three rows or more
//   range { path, query }     a file of the default range (the current branch against the first other one)
//                             and a query that matches one of its rows
//   revert { path, undo() }   a working-tree file other than working.path; undo() reverts it on disk
// and, for `paletteJourney`:
//   palette { order }         the working tree's files in the diff's order (more than 50), or null
//                             where only their number is known (that of the diff summary)
import assert from "node:assert/strict";
import { openFile, waitFor } from "./diff.mjs";
import { chooseSource } from "./sources.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// WebKit's screenshot may show the frame before the last change; give it one to paint.
const screenshot = async (app, name) => {
  if (!app.screenshot) return;
  await sleep(300);
  await app.screenshot(name);
};

const cursorRow = (app) => app.run(() => Number(document.querySelector("[data-cursor]")?.getAttribute("data-row") ?? -1));

async function expectCursorOn(app, row, what) {
  await waitFor(app, `cursor on row ${row} ${what}`, (r) => document.querySelector("[data-cursor]")?.getAttribute("data-row") === String(r), row);
}

/** What a stray key could have changed: the cursor, the viewed marks, the selected file, the search marks. */
const screenState = (app) =>
  app.run(() => ({
    cursor: document.querySelector("[data-cursor]")?.getAttribute("data-row") ?? null,
    viewed: document.querySelectorAll('[data-testid="file-tree"] [aria-label="Mark not viewed"]').length,
    selected: document.querySelector('[data-testid="file-tree"] [role="treeitem"][aria-selected="true"] [data-path]')?.dataset.path ?? null,
    marks: document.querySelectorAll(".tavro-match").length,
  }));

export const paletteJourney = [
  "the palette lists every file of the diff, in its order, and the arrows reach the last",
  async (app, fx) => {
    await chooseSource(app, "workingTree");
    await waitFor(app, "a file shown", () => document.querySelector('[data-testid="file-header"]'));
    await app.chord("Control", "k");
    await waitFor(app, "the palette's input focused", () => document.activeElement?.id === "command-palette-input");
    // Scrolled through, the list draws each file once, in order.
    const listed = await app.run(async () => {
      const list = document.querySelector("[cmdk-list]");
      const seen = [];
      for (let last = -1; list.scrollTop !== last;) {
        last = list.scrollTop;
        for (const item of list.querySelectorAll("[cmdk-item]")) {
          const value = item.getAttribute("data-value");
          if (value.startsWith("file|") && !seen.includes(value)) seen.push(value);
        }
        list.scrollTop += 200;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
      list.scrollTop = 0;
      return seen.map((v) => v.slice(v.indexOf("|", 5) + 1));
    });
    // The diff summary counts the files: "62 files".
    const count = await app.run(() => Number(document.querySelector('[data-pane="diff"]').textContent.match(/(\d+) files/)?.[1]));
    assert.ok(listed.length > 50, `more than 50 files listed: ${listed.length}`);
    if (fx.palette.order) assert.deepEqual(listed, fx.palette.order);
    else assert.equal(listed.length, count);

    // The highlight walks down to the last file, drawing the rows beyond it.
    const last = `file|${listed.at(-1).split("/").pop()}|${listed.at(-1)}`;
    const items = await app.run(() => document.querySelectorAll("[cmdk-item]").length);
    const selected = () => document.querySelector('[cmdk-item][data-selected="true"]')?.getAttribute("data-value");
    for (let i = 0; i < items + listed.length && (await app.run(selected)) !== last; i++) await app.press("ArrowDown");
    assert.equal(await app.run(selected), last, "the arrows reach the last file");
    await screenshot(app, "panes-palette-last-file");
    await app.press("Enter");
    await waitFor(app, "the last file shown", (p) => document.querySelector('[data-testid="diff-scroll"]')?.dataset.file === p, listed.at(-1));
  },
];

export const paneJourneys = [
  [
    "keys behind the shortcuts dialog or inside an open select change nothing",
    async (app, fx) => {
      await chooseSource(app, "workingTree");
      // The source was the working tree already, so the tree stays where the last journey left it: scrolled to its end.
      // A dialog's scroll lock holds the wheel until its overlay has faded.
      await waitFor(app, "the last overlay gone", () => !document.querySelector(".tavro-overlay"));
      await app.wheel('[data-testid="file-tree"] [role="tree"]', -100000);
      await openFile(app, fx.working.path);
      await expectCursorOn(app, 0, "on opening");
      await app.press("j");
      await expectCursorOn(app, 1, "after j");
      const before = await screenState(app);

      await app.press("?");
      await waitFor(app, "the shortcuts dialog", () => document.querySelector('[role="dialog"]')?.textContent.includes("Keyboard shortcuts"));
      await app.press("j", "v", "G");
      await sleep(300);
      assert.deepEqual(await screenState(app), before, "j, v and G behind the dialog");
      assert.ok(await app.run(() => !!document.querySelector('[role="dialog"]')), "the dialog is still open");
      await screenshot(app, "panes-shortcuts-over-diff");
      await app.press("Escape");
      await waitFor(app, "the dialog closed", () => !document.querySelector('[role="dialog"]'));
      await app.press("j");
      await expectCursorOn(app, 2, "after j with the dialog closed");

      // A committed search, then the range's Base select: its arrows and its Escape are its own.
      await chooseSource(app, "range");
      await openFile(app, fx.range.path);
      await expectCursorOn(app, 0, "on opening the range's file");
      await app.press("/");
      await waitFor(app, "the search input focused", () => document.activeElement?.id === "diff-search-input");
      await app.type(fx.range.query);
      await waitFor(app, "a match marked", () => document.querySelector(".tavro-match"));
      await app.press("Enter");
      await waitFor(app, "the bar closed", () => !document.querySelector('[data-testid="search-bar"]'));
      const searched = await screenState(app);
      assert.ok(searched.marks > 0, "the committed query keeps its marks");

      const searchedBase = await app.run(() => document.querySelector('button[aria-label="Base"]').textContent.trim());
      await app.click('button[aria-label="Base"]');
      await waitFor(app, "the Base list open", () => document.querySelector('[role="listbox"]'));
      await app.press("ArrowDown", "ArrowDown", "j");
      await sleep(300);
      assert.deepEqual(await screenState(app), searched, "arrows and j in the open list");
      // Until the open list takes the focus, presses land on its trigger: they pick nothing and move nothing.
      await app.run(() => {
        const trigger = document.querySelector('button[aria-label="Base"]');
        for (const key of ["j", "v", "G", "m", "f"]) trigger.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
        return true;
      });
      await sleep(300);
      assert.deepEqual(await screenState(app), searched, "presses on the trigger of the open list");
      assert.equal(await app.run(() => document.querySelector('button[aria-label="Base"]').textContent.trim()), searchedBase, "the Base kept");
      await screenshot(app, "panes-select-over-diff");
      await app.press("Escape");
      await waitFor(app, "the list closed", () => !document.querySelector('[role="listbox"]'));
      await sleep(200);
      assert.deepEqual(await screenState(app), searched, "the Escape that closed the list keeps the search");
      // Back on the page the keys reach the diff again.
      await app.run(() => document.activeElement?.blur());
      const at = await cursorRow(app);
      await app.press("j");
      await expectCursorOn(app, at + 1, "after j on the page");
      await app.press("Escape");
      await waitFor(app, "the marks cleared", () => !document.querySelector(".tavro-match"));
      await chooseSource(app, "workingTree");
    },
  ],
  [
    "choosing a comment whose file was reverted says the file left the change",
    async (app, fx) => {
      const { path } = fx.revert;
      await chooseSource(app, "workingTree");
      await openFile(app, path);
      await expectCursorOn(app, 0, "on the first hunk's header");
      await app.press("c");
      await waitFor(app, "the composer's field focused", () => document.activeElement?.name === "comment-body");
      await app.type("Check this once reverted");
      await app.chord("Control", "Enter");
      const entry = await waitFor(
        app,
        "the comment listed",
        (p) => {
          const pane = document.querySelector('[data-pane="comments"]');
          return pane?.textContent.includes(p) && pane.querySelector("[data-comment-id]")?.dataset.commentId;
        },
        path,
      );

      await fx.revert.undo();
      await waitFor(
        app,
        `${path} gone from the tree`,
        (p) => !document.querySelector(`[data-testid="file-tree"] [data-path="${p}"]`) && document.querySelector('[data-testid="file-tree"] [data-path]'),
        path,
      );
      await app.click(`[data-comment-id="${entry}"]`);
      const notice = `${path} is no longer in this change`;
      await waitFor(app, "the notice", (t) => document.querySelector('[data-pane="diff"] [data-testid="diff-placeholder"]')?.textContent === t, notice);
      await screenshot(app, "panes-file-gone");

      // The rest of the screen goes on: another file is drawn as before.
      await openFile(app, fx.working.path);
      await waitFor(app, "the other file's rows", () => document.querySelector("[data-diff-row]"));
    },
  ],
];

/** Journeys of failures a real repository cannot be made to produce; for the fake back end, whose `failures` the page can set. */
export const failureJourneys = {
  /** Opened on the clean demo repository with `failures.watch` set. */
  async watchFails(app, cause) {
    await waitFor(
      app,
      "the repository open",
      () => document.querySelector('[data-testid="workspace-header"]') && !document.querySelector('[aria-label="Loading changes"]'),
    );
    await chooseSource(app, "workingTree");
    await waitFor(app, "the watch failure", (c) => document.querySelector('[data-testid="watch-state"]')?.textContent === `Not watching: ${c}`, cause);
    const empty = await waitFor(app, "the clean text", () => document.querySelector('[data-testid="diff-placeholder"]')?.textContent);
    assert.equal(empty, "Working tree is cleanNothing to review.", "no promise of live updates without a watch");
    await screenshot(app, "panes-watch-failed");
  },

  /** Over a history of more than one page: a failed second page shows under the list, and Retry loads it. */
  async commitPageFails(app, cause) {
    await chooseSource(app, "commit");
    const heading = (want) => document.querySelector('[data-testid="commit-list"] h2')?.textContent.replace(/\s+/g, " ").trim() === want;
    await waitFor(app, "the first page", heading, "Commits 50");
    await app.run((c) => (window.__TAVRO_FAKE__.failures.listCommits = c), cause);
    await app.run(() => {
      const list = document.querySelector('[data-testid="commit-list"] .overflow-y-auto');
      list.scrollTop = list.scrollHeight;
    });
    await waitFor(
      app,
      "the failure under the list",
      (c) => document.querySelector('[data-testid="commit-list"] [role="alert"]')?.textContent === `Could not load commits: ${c}Retry`,
      cause,
    );
    await screenshot(app, "panes-commit-page-failed");
    await app.run(() => delete window.__TAVRO_FAKE__.failures.listCommits);
    await app.click('[data-testid="commit-list"] [role="alert"] button');
    await waitFor(app, "the second page", heading, "Commits 100");
    assert.equal(await app.run(() => !!document.querySelector('[data-testid="commit-list"] [role="alert"]')), false, "the failure is gone");
    await chooseSource(app, "workingTree");
  },

  /** Opened with `failures.listRefs` and `failures.detectBaseBranch` set: the range and branch pickers say so, and Retry asks again. */
  async refsAndBaseFail(app, cause) {
    await chooseSource(app, "range");
    const alert = (testid, t) => document.querySelector(`[data-testid="${testid}"] [role="alert"]`)?.textContent === t;
    await waitFor(app, "the refs failure", alert, "range-pickers", `Could not load branches and tags: ${cause}Retry`);
    await app.run(() => delete window.__TAVRO_FAKE__.failures.listRefs);
    await app.click('[data-testid="range-pickers"] [role="alert"] button');
    await waitFor(app, "the refs loaded", () => !document.querySelector('[data-testid="range-pickers"] [role="alert"]'));
    await app.click('button[aria-label="Base"]');
    await waitFor(app, "branches listed", () => document.querySelectorAll('[role="option"]').length > 1);
    await app.press("Escape");

    await chooseSource(app, "branchVsBase");
    await waitFor(app, "the base failure", alert, "base-picker", `Could not load the base branch: ${cause}Retry`);
    await screenshot(app, "panes-base-failed");
    await app.run(() => delete window.__TAVRO_FAKE__.failures.detectBaseBranch);
    await app.click('[data-testid="base-picker"] [role="alert"] button');
    await waitFor(app, "the base found", () => document.querySelector('[data-testid="base-picker"] h2')?.textContent === "Compare branch with base");
    assert.equal(await app.run(() => !!document.querySelector('[data-testid="base-picker"] [role="alert"]')), false);
    await chooseSource(app, "workingTree");
  },

  /**
   * Opened with `malformedFile` (a file whose line has no text) and an inbox
   * whose comment has a hunk that is not text: each pane that cannot be drawn
   * says so, and the rest of the window keeps working.
   */
  async drawingFails(app, fx) {
    await openFile(app, fx.broken);
    await waitFor(app, "the diff pane's failure", () =>
      document.querySelector('[data-pane="diff"] [data-testid="draw-failed"]')?.textContent.startsWith("Something went wrong drawing this file."),
    );
    await screenshot(app, "panes-draw-failed");
    // The tree still works, and the next file is drawn.
    await openFile(app, fx.working);
    await waitFor(app, "the next file's rows", () => document.querySelector("[data-diff-row]") && !document.querySelector('[data-testid="draw-failed"]'));

    // A delivered comment the inbox answered broken, shown in the comments pane.
    await app.click('[data-testid="comments-toggle"]');
    await waitFor(app, "the comments pane's failure", () =>
      document.querySelector('[data-pane="comments"] [data-testid="draw-failed"]')?.textContent.startsWith("Something went wrong drawing the comments."),
    );
    await screenshot(app, "panes-comments-draw-failed");
    await expectCursorOn(app, 0, "on the file's first row");
    await app.press("j");
    await expectCursorOn(app, 1, "after j with the comments pane failed");
  },
};
