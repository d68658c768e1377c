// Journeys through the review's layers and focus: overlays over overlays, a
// comment being written under a click or a tooltip, the focus an overlay gives
// back, controls that must change nothing, and a screen that fails to draw.
// Written once for every engine (adapter as in diff.mjs). `fixture` holds:
//   file { path }      a modified file of two hunks or more
//   other { path }     another file of the change, not the first one shown
//   query              a text that some rows of `file` hold
//   reopen()           opens the review again from the home screen
import assert from "node:assert/strict";
import { openFile, scrollerOf, setMode, waitFor } from "./diff.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const keyMode = (app) => app.run(() => document.querySelector('[role="status"][aria-label="Editor status"] .font-semibold')?.textContent ?? null);
const cursorRow = (app) => app.run(() => Number(document.querySelector("[data-cursor]")?.getAttribute("data-row") ?? -1));
const shownPath = (app) => app.run(() => document.querySelector('[data-pane="diff"] [data-testid="diff-scroll"]')?.dataset.file ?? null);
const dialogTitles = (app) => app.run(() => [...document.querySelectorAll('[role="dialog"]')].map((d) => d.querySelector("h2")?.textContent));

/** The rows of the file's hunk headers. */
const headerRows = (app, sel) =>
  waitFor(
    app,
    "hunk headers",
    (s) => {
      const rows = [...document.querySelectorAll(s + " [data-diff-row]")].filter((r) => r.querySelector('[aria-label="Comment on this hunk"]'));
      return rows.length > 1 && rows.map((r) => Number(r.dataset.row));
    },
    sel,
  );

const composer = (app, sel) =>
  app.run((s) => {
    const field = document.querySelector(s + ' [data-comment-composer] textarea[name="comment-body"]');
    return field ? { text: field.value, focused: document.activeElement === field } : null;
  }, sel);

/** The file open in unified view, with a composer on its first hunk holding `text`. */
async function writeOnFirstHunk(app, fx, text) {
  const sel = scrollerOf(fx.file.path);
  await openFile(app, fx.file.path);
  await setMode(app, fx.file.path, "unified");
  const [first] = await headerRows(app, sel);
  await app.click(`${sel} [data-row="${first}"] button[aria-label="Comment on this hunk"]`);
  await waitFor(app, "the composer's field focused", () => document.activeElement?.name === "comment-body");
  await app.type(text);
  return { sel, first };
}

async function cancelComposer(app, sel) {
  if (!(await composer(app, sel))?.focused) await app.click(`${sel} [data-comment-composer] textarea`);
  await app.press("Escape");
  await waitFor(app, "the composer closed", () => !document.querySelector("[data-comment-composer]"));
}

export const layerJourneys = [
  [
    "? then Ctrl+K: the palette stands over the shortcuts dialog, and each Escape closes the topmost only",
    async (app) => {
      await app.press("?");
      await waitFor(app, "the shortcuts dialog", () => document.querySelector('[role="dialog"] h2')?.textContent === "Keyboard shortcuts");
      await app.chord("Control", "k");
      await waitFor(app, "the palette's input focused", () => document.activeElement?.id === "command-palette-input");
      assert.deepEqual(await dialogTitles(app), ["Keyboard shortcuts", "Command palette"]);
      await app.screenshot?.("layers-palette-over-shortcuts");
      await app.press("Escape");
      await waitFor(app, "the palette closed", () => !document.querySelector("[cmdk-root]"));
      await sleep(200);
      assert.deepEqual(await dialogTitles(app), ["Keyboard shortcuts"], "the shortcuts dialog stays");
      await app.press("Escape");
      await waitFor(app, "the shortcuts dialog closed", () => !document.querySelector('[role="dialog"]'));
    },
  ],
  [
    "/, a query, Ctrl+K and Escape: the search box has the focus back and takes the next letters",
    async (app, fx) => {
      await openFile(app, fx.file.path);
      await app.press("/");
      await waitFor(app, "the search box focused", () => document.activeElement?.id === "diff-search-input");
      const half = Math.ceil(fx.query.length / 2);
      await app.type(fx.query.slice(0, half));
      await app.chord("Control", "k");
      await waitFor(app, "the palette's input focused", () => document.activeElement?.id === "command-palette-input");
      await app.press("Escape");
      await waitFor(app, "the palette closed", () => !document.querySelector("[cmdk-root]"));
      await waitFor(app, "the search box focused again", () => document.activeElement?.id === "diff-search-input");
      await app.type(fx.query.slice(half));
      assert.equal(await app.run(() => document.getElementById("diff-search-input").value), fx.query);
      await app.press("Escape");
      await waitFor(app, "the search closed", () => !document.querySelector('[data-testid="search-bar"]'));
    },
  ],
  [
    "a click in the diff while writing gives the keys back: NORMAL, the composer kept with its draft; Escape keeps it, c returns to it",
    async (app, fx) => {
      const { sel, first } = await writeOnFirstHunk(app, fx, "Half a thought");
      assert.equal(await keyMode(app), "INSERT");
      const row = first + 2;
      await app.click(`${sel} [data-row="${row}"]`);
      await waitFor(app, "NORMAL", () => document.querySelector('[aria-label="Editor status"] .font-semibold')?.textContent === "NORMAL");
      assert.deepEqual(await composer(app, sel), { text: "Half a thought", focused: false });
      assert.equal(await cursorRow(app), row);
      await app.screenshot?.("layers-composer-left-by-click");
      await app.press("j");
      await waitFor(app, "j moved the cursor", (r) => document.querySelector("[data-cursor]")?.getAttribute("data-row") === String(r), row + 1);
      await app.press("Escape");
      await sleep(200);
      assert.deepEqual(await composer(app, sel), { text: "Half a thought", focused: false }, "Escape outside the composer keeps the draft");
      await app.press("c");
      await waitFor(app, "the field focused again", () => document.activeElement?.name === "comment-body");
      assert.equal(await keyMode(app), "INSERT");
      await app.type(", finished.");
      assert.equal((await composer(app, sel)).text, "Half a thought, finished.");
      await cancelComposer(app, sel);
    },
  ],
  [
    "Escape over a tooltip shown while writing closes the tooltip only; the next Escape discards the draft",
    async (app, fx) => {
      const { sel } = await writeOnFirstHunk(app, fx, "Keep me");
      await app.hover('[data-testid="file-header"] [aria-label="Open in editor"]');
      await waitFor(app, "the tooltip", () => document.querySelector('[role="tooltip"]'));
      assert.deepEqual(await composer(app, sel), { text: "Keep me", focused: true });
      await app.press("Escape");
      await waitFor(app, "the tooltip closed", () => !document.querySelector('[role="tooltip"]'));
      await sleep(150);
      assert.deepEqual(await composer(app, sel), { text: "Keep me", focused: true }, "the draft stays");
      await app.press("Escape");
      await waitFor(app, "the composer closed", () => !document.querySelector("[data-comment-composer]"));
    },
  ],
  [
    "a hunk's fold button folds it and leaves the cursor where it was",
    async (app, fx) => {
      const sel = scrollerOf(fx.file.path);
      await openFile(app, fx.file.path);
      await setMode(app, fx.file.path, "unified");
      const headers = await headerRows(app, sel);
      await app.press("g", "g", "j");
      await waitFor(app, "the cursor on row 1", () => document.querySelector("[data-cursor]")?.getAttribute("data-row") === "1");
      const last = headers[headers.length - 1];
      await app.click(`${sel} [data-row="${last}"] button[aria-label="Fold hunk"]`);
      await waitFor(app, "the hunk folded", (s, r) => document.querySelector(`${s} [data-row="${r}"]`)?.textContent.includes("folded"), sel, last);
      assert.equal(await cursorRow(app), 1);
      await app.click(`${sel} [data-row="${last}"] button[aria-label="Unfold hunk"]`);
      await waitFor(app, "the hunk open", (s, r) => !document.querySelector(`${s} [data-row="${r}"]`)?.textContent.includes("folded"), sel, last);
      assert.equal(await cursorRow(app), 1);
    },
  ],
  [
    "pressing the source switch's active segment changes nothing: the file shown stays",
    async (app, fx) => {
      await openFile(app, fx.other.path);
      await app.click('[aria-label="Diff source"] [role="radio"][aria-checked="true"]');
      await sleep(600);
      assert.equal(await shownPath(app), fx.other.path);
      assert.equal(await app.run(() => document.querySelector('[aria-label="Loading changes"]') === null), true);
    },
  ],
  [
    "a clicked tree row lets the focus go once the keys act in the diff; directory and file counts stand in one column",
    async (app, fx) => {
      await app.click(`[data-path="${fx.other.path}"]`);
      await waitFor(app, `${fx.other.path} shown`, (p) => document.querySelector('[data-testid="diff-scroll"]')?.dataset.file === p, fx.other.path);
      const before = await cursorRow(app);
      await app.press("j");
      await waitFor(app, "j moved the cursor", (b) => Number(document.querySelector("[data-cursor]")?.getAttribute("data-row")) !== b, before);
      assert.equal(await app.run(() => document.activeElement?.closest('[data-testid="file-tree"]') == null), true, "no tree row keeps the focus");
      const edges = await app.run(() =>
        [...document.querySelectorAll('[data-testid="file-tree"] button[data-dir], [data-testid="file-tree"] button[data-path]')].map((b) => {
          const counts = b.querySelector(".ml-auto");
          return [b.dataset.dir ? "dir" : "file", Math.round(counts.getBoundingClientRect().right)];
        }),
      );
      assert.ok(edges.some(([k]) => k === "dir") && edges.some(([k]) => k === "file"), JSON.stringify(edges));
      assert.equal(new Set(edges.map(([, right]) => right)).size, 1, `counts' right edges ${JSON.stringify(edges)}`);
      await app.screenshot?.("layers-tree-after-keys");
    },
  ],
  [
    "a throw outside the panes shows the screen's failure under the title bar; Try again draws the review, Back to repositories goes home",
    async (app, fx) => {
      await openFile(app, fx.file.path);
      // Number formatting fails, as a broken part of the screen would: the
      // diff's summary and the file header draw numbers outside the file's own boundary.
      // Broken and redrawn in one step (the view mode switched by the page
      // itself): a reload drawing numbers meanwhile would fail the screen first.
      const breakNumbersAndRedraw = () =>
        app.run(() => {
          window.__tavroFormat = Object.getOwnPropertyDescriptor(Intl.NumberFormat.prototype, "format");
          Object.defineProperty(Intl.NumberFormat.prototype, "format", {
            configurable: true,
            get() {
              throw new Error("numbers broke");
            },
          });
          document.querySelector('[aria-label="View mode"] [role="radio"][aria-checked="false"]').click();
          return true;
        });
      const mendNumbers = () => app.run(() => Object.defineProperty(Intl.NumberFormat.prototype, "format", window.__tavroFormat) && true);
      const failure = () =>
        waitFor(app, "the screen's failure", () => {
          const box = document.querySelector('[data-testid="draw-failed"]');
          return (
            box?.textContent.includes("Something went wrong drawing this screen.") && document.querySelector('[data-testid="title-bar"]') && box.textContent
          );
        });

      // A failed step must not leave numbers broken for the journeys after this one.
      try {
        await breakNumbersAndRedraw();
        assert.match(await failure(), /numbers broke/);
        await app.screenshot?.("layers-screen-failed");
        await mendNumbers();
        assert.deepEqual(await app.run(() => [...document.querySelectorAll('[data-testid="draw-failed"] button')].map((b) => b.textContent)), [
          "Try again",
          "Back to repositories",
        ]);
        await app.click('[data-testid="draw-failed"] button:nth-of-type(1)');
        await waitFor(
          app,
          "the review again",
          // The header comes a frame after the panes: the next break redraws through its view mode.
          () =>
            document.querySelector('[data-testid="file-header"]') &&
            document.querySelector('[data-testid="workspace-header"]') &&
            !document.querySelector('[data-testid="draw-failed"]'),
        );

        await breakNumbersAndRedraw();
        await failure();
        await mendNumbers();
        await app.click('[data-testid="draw-failed"] button:nth-of-type(2)');
        await waitFor(app, "the home screen", () => document.querySelector('[data-screen="welcome"] [aria-label="Recent repositories"]'));
      } finally {
        await mendNumbers();
      }
      await fx.reopen();
      await waitFor(app, "the review reopened", () => document.querySelector('[data-testid="file-header"]'));
    },
  ],
];
