// Journeys through the agent's edits arriving while the reader reads, searches
// and writes, written once for every engine (see diff.mjs for the adapter).
// `fixture` holds:
//   file { path }     a modified file of two hunks or more, tall enough to scroll
//   insertAbove()     edits `file` on disk above its last hunk, as an agent would
//   remove()          takes `file` out of the change (the agent reverts or commits it)
//   restore()         puts its change back as it was
//   rename(to)        moves `file` to the path `to` (the agent runs git mv)
//   renamedTo         a path of the same folder for `rename`
//   setup()           optional: makes the diff pane short enough for `file` to scroll
//   teardown()        optional: undoes `setup`
import assert from "node:assert/strict";
import { lastHeaderRow, openFile, scrollerOf, setMode, waitFor } from "./diff.mjs";

const statusPath = (app) => app.run(() => document.querySelector('[role="status"][aria-label="Editor status"] [title]')?.getAttribute("title") ?? null);
const keyMode = (app) => app.run(() => document.querySelector('[role="status"][aria-label="Editor status"] .font-semibold')?.textContent ?? null);
const treeFiles = (app) => app.run(() => [...document.querySelectorAll('[data-testid="file-tree"] [data-path]')].map((r) => r.dataset.path));
const viewedCount = (app) => app.run(() => document.querySelectorAll('[data-testid="file-tree"] [role="treeitem"] [aria-pressed="true"]').length);
const goneShown = (app, path) =>
  waitFor(
    app,
    `${path} shown as gone`,
    (p) => document.querySelector('[data-testid="file-gone"]')?.textContent.includes(`${p} is no longer in this change`),
    path,
  );
const rowsShown = (app, path) => waitFor(app, `${path} drawn again`, (sel) => document.querySelector(sel + " [data-diff-row]"), scrollerOf(path));
const composerText = (app) => app.run(() => document.querySelector('textarea[name="comment-body"]')?.value ?? null);

/** The rows of the scroller wholly in view: their code text, top to bottom. */
const linesInView = (app, sel) =>
  app.run((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    return (
      [...document.querySelectorAll(s + " [data-diff-row]")]
        .filter((r) => {
          const b = r.getBoundingClientRect();
          return b.top >= box.top - 0.5 && b.bottom <= box.bottom + 0.5;
        })
        .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
        // The code alone: a line inserted above renumbers the lines in view.
        .map((r) => r.querySelector("[data-code-line] > :last-child")?.textContent ?? r.textContent)
    );
  }, sel);

export const reloadJourneys = [
  [
    "a new diff opens on the tree's first file, and v marks it and moves on to the next",
    async (app) => {
      const files = await waitFor(app, "the tree", () => {
        const paths = [...document.querySelectorAll('[data-testid="file-tree"] [data-path]')].map((r) => r.dataset.path);
        return paths.length > 1 ? paths : null;
      });
      await waitFor(
        app,
        "the first file shown",
        (p) => document.querySelector('[data-testid="file-header"]')?.textContent.includes(p.split("/").pop()),
        files[0],
      );
      assert.equal(await statusPath(app), files[0]);
      const before = await viewedCount(app);
      await app.press("v");
      await waitFor(
        app,
        "the next file selected",
        (p) => document.querySelector('[role="status"][aria-label="Editor status"] [title]')?.getAttribute("title") === p,
        files[1],
      );
      assert.equal(await viewedCount(app), before + 1);
      await app.chord("Control", "z");
      await waitFor(
        app,
        "the mark undone",
        (n) => document.querySelectorAll('[data-testid="file-tree"] [role="treeitem"] [aria-pressed="true"]').length === n,
        before,
      );
    },
  ],
  [
    "a reload keeps the lines on screen where the reader scrolled them, away from the cursor",
    async (app, fx) => {
      await fx.setup?.();
      const path = fx.file.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      await setMode(app, path, "unified");
      // The cursor on the last hunk's header, then the view turned well below it.
      const last = await lastHeaderRow(app, sel);
      await app.click(`${sel} [data-row="${last}"] .truncate`);
      await waitFor(app, "the cursor on the header", (r) => document.querySelector("[data-cursor]")?.getAttribute("data-row") === String(r), last);
      const room = await app.run((s) => {
        const el = document.querySelector(s);
        return el.scrollHeight - el.clientHeight;
      }, sel);
      assert.ok(room > 100, `the file scrolls (${room} px)`);
      await app.wheel(sel, 100000);
      await waitFor(app, "the cursor out of view", () => {
        const c = document.querySelector("[data-cursor]");
        const box = document.querySelector('[data-testid="diff-scroll"]').getBoundingClientRect();
        return !c || c.getBoundingClientRect().bottom <= box.top;
      });
      // The scroll settles before the lines are read.
      let seen = await linesInView(app, sel);
      for (let i = 0; i < 10; i++) {
        await new Promise((r) => setTimeout(r, 100));
        const now = await linesInView(app, sel);
        if (JSON.stringify(now) === JSON.stringify(seen)) break;
        seen = now;
      }
      assert.ok(seen.length > 2, "lines in view");

      // The edit lies out of view: the file header's counts tell it arrived.
      const counts = await app.run(() => document.querySelector('[data-testid="file-header"]').textContent);
      await fx.insertAbove();
      await waitFor(app, "the edit in", (t) => document.querySelector('[data-testid="file-header"]')?.textContent !== t, counts);
      // Give a scroll to the cursor its frames.
      await new Promise((r) => setTimeout(r, 300));
      const after = await linesInView(app, sel);
      assert.deepEqual(after, seen, "the lines in view stay where they were");
      const cursorShown = await app.run(() => {
        const c = document.querySelector("[data-cursor]");
        const box = document.querySelector('[data-testid="diff-scroll"]').getBoundingClientRect();
        return !!c && c.getBoundingClientRect().bottom > box.top;
      });
      assert.equal(cursorShown, false, "the view did not go back to the cursor");
      await app.screenshot?.("reload-keeps-lines");
      await fx.teardown?.();
    },
  ],
  [
    "a file the reload takes away keeps its place, its search bar and what is typed into it",
    async (app, fx) => {
      const path = fx.file.path;
      await openFile(app, path);
      await rowsShown(app, path);
      const viewed = await viewedCount(app);
      await app.press("/");
      await waitFor(app, "the search field", () => document.activeElement?.name === "diff-search-input");
      await app.type("exp");
      await fx.remove();
      await goneShown(app, path);
      // The letters go on into the field: none of them reaches the key map.
      await app.type("ov");
      await waitFor(app, "the query kept", () => document.querySelector('input[name="diff-search-input"]')?.value === "expov");
      assert.equal(await statusPath(app), path, "the selection stays");
      assert.equal(await keyMode(app), "SEARCH");
      assert.equal(await viewedCount(app), viewed, "nothing marked viewed");
      await app.screenshot?.("reload-file-gone-search");

      // The reader moves on with the usual keys: Escape, then v goes to a file of the change, marking nothing.
      await app.press("Escape");
      await waitFor(app, "the search closed", () => !document.querySelector('[data-testid="search-bar"]'));
      await app.press("v");
      const first = (await treeFiles(app))[0];
      await waitFor(
        app,
        "the tree's first file",
        (p) => document.querySelector('[role="status"][aria-label="Editor status"] [title]')?.getAttribute("title") === p,
        first,
      );
      assert.equal(await viewedCount(app), viewed);
      await fx.restore();
      await waitFor(app, `${path} back in the tree`, (p) => document.querySelector(`[data-testid="file-tree"] [data-path="${p}"]`), path);
    },
  ],
  [
    "a comment being written stays in the place of a file that leaves, comes back with it and follows a rename",
    async (app, fx) => {
      const path = fx.file.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      await rowsShown(app, path);
      await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
      await waitFor(app, "the composer", () => document.activeElement?.name === "comment-body");
      await app.type("Why");

      await fx.remove();
      await goneShown(app, path);
      await waitFor(app, "the composer in its place", () => document.querySelector('[data-testid="file-gone"] textarea[name="comment-body"]'));
      await waitFor(app, "the field focused", () => document.activeElement?.name === "comment-body");
      await app.type(" was");
      assert.equal(await composerText(app), "Why was");
      assert.equal(await keyMode(app), "INSERT");
      await app.screenshot?.("reload-file-gone-composer");

      await fx.restore();
      await waitFor(app, "the composer back among the rows", (s) => document.querySelector(s + ' [data-comment-composer] textarea[name="comment-body"]'), sel);
      assert.equal(await composerText(app), "Why was");

      const to = fx.renamedTo;
      await fx.rename(to);
      await waitFor(
        app,
        "the renamed file shown",
        (p) => document.querySelector('[role="status"][aria-label="Editor status"] [title]')?.getAttribute("title") === p,
        to,
      );
      await waitFor(
        app,
        "the composer on the renamed file",
        (s) => document.querySelector(s + ' [data-comment-composer] textarea[name="comment-body"]'),
        scrollerOf(to),
      );
      assert.equal(await composerText(app), "Why was");
      await waitFor(app, "the field focused", () => document.activeElement?.name === "comment-body");
      await app.type(" removed?");
      assert.equal(await composerText(app), "Why was removed?");
      await app.press("Escape");
      await waitFor(app, "the composer closed", () => !document.querySelector("[data-comment-composer]"));
    },
  ],
];
