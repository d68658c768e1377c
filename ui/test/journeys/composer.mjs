// Journeys through a comment being written while the change moves under it,
// written once for every engine (see diff.mjs and marks.mjs for the adapter).
// `fixture` holds:
//   file { path }          a modified file of two hunks or more whose first hunk adds and deletes lines
//   other                  another file of the change
//   change()               edits `file` on disk above its last hunk, as an agent would
//   changeText             a text the edit adds
//   revert()               optional: undoes the change of `file`'s last hunk on disk
import assert from "node:assert/strict";
import { lastHeaderRow, openFile, scrollerOf, setMode, waitFor } from "./diff.mjs";

/** The last hunk's header row, found by its text. */
const headerRow = (app, sel, header) =>
  waitFor(
    app,
    `the header ${header}`,
    (s, h) => {
      const row = [...document.querySelectorAll(s + " [data-diff-row]")].find(
        (r) => r.querySelector('[aria-label="Comment on this hunk"]') && r.textContent.includes(h),
      );
      return row ? Number(row.dataset.row) : null;
    },
    sel,
    header,
  );

/** The composer as drawn: the text in its field, the row it stands after, whether it has the focus. */
const composerState = (app, sel) =>
  app.run((s) => {
    const slot = document.querySelector(s + " [data-composer-after]");
    const field = slot?.querySelector('textarea[name="comment-body"]');
    return field ? { text: field.value, after: slot.dataset.composerAfter, focused: document.activeElement === field } : null;
  }, sel);

async function expectDraft(app, sel, text, what) {
  await waitFor(app, `the draft ${what}`, (s, t) => document.querySelector(s + ' [data-composer-after] textarea[name="comment-body"]')?.value === t, sel, text);
}

const keyMode = (app) => app.run(() => document.querySelector('[role="status"][aria-label="Editor status"] .font-semibold')?.textContent ?? null);
const cursorRow = (app) => app.run(() => document.querySelector("[data-cursor]")?.getAttribute("data-row") ?? null);

export const composerJourneys = [
  [
    "keeps a comment being written through a reload, a fold, a view switch, another file and the palette; Ctrl+Enter sends it",
    async (app, fx) => {
      const path = fx.file.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      await setMode(app, path, "unified");
      const header = await app.run(
        (s) =>
          [...document.querySelectorAll(s + " [data-diff-row]")]
            .filter((r) => r.querySelector('[aria-label="Comment on this hunk"]'))
            .pop()
            .querySelector(".truncate").textContent,
        sel,
      );
      // The header's tail (after "@@ … @@") stays when the edit above moves its numbers.
      const at = await headerRow(app, sel, header);
      await app.click(`${sel} [data-row="${at}"] button[aria-label="Comment on this hunk"]`);
      await waitFor(app, "the composer", () => document.activeElement?.name === "comment-body");
      assert.equal(await keyMode(app), "INSERT");
      const text = "Keep this while the agent works.";
      await app.type(text);
      await expectDraft(app, sel, text, "typed");

      // (a) The agent edits the file above the hunk.
      await fx.change();
      await waitFor(app, "the edit drawn", (s, t) => document.querySelector(s)?.textContent.includes(t), sel, fx.changeText);
      await expectDraft(app, sel, text, "after the reload");
      const moved = await app.run((s) => {
        const slot = document.querySelector(s + " [data-composer-after]");
        const rows = [...document.querySelectorAll(s + " [data-diff-row]")].map((r) => Number(r.dataset.row));
        const headers = [...document.querySelectorAll(s + " [data-diff-row]")]
          .filter((r) => r.querySelector('[aria-label="Comment on this hunk"]'))
          .map((r) => Number(r.dataset.row));
        return { after: Number(slot.dataset.composerAfter), lastHeader: Math.max(...headers), lastRow: Math.max(...rows) };
      }, sel);
      assert.ok(moved.after >= moved.lastHeader, `the composer stays in its hunk (${JSON.stringify(moved)})`);

      // (b) Folding its hunk keeps it under the header; unfolding puts it back.
      const hunkRow = moved.lastHeader;
      await app.click(`${sel} [data-row="${hunkRow}"] button[aria-label="Fold hunk"]`);
      await waitFor(app, "the hunk folded", (s, r) => document.querySelector(`${s} [data-row="${r}"]`)?.textContent.includes("folded"), sel, hunkRow);
      await expectDraft(app, sel, text, "with its hunk folded");
      assert.equal((await composerState(app, sel)).after, String(hunkRow));
      await app.click(`${sel} [data-row="${hunkRow}"] button[aria-label="Unfold hunk"]`);
      await waitFor(app, "the hunk open", (s, r) => !document.querySelector(`${s} [data-row="${r}"]`)?.textContent.includes("folded"), sel, hunkRow);
      await expectDraft(app, sel, text, "with its hunk open again");

      // (c) Split and back.
      await setMode(app, path, "split");
      await expectDraft(app, sel, text, "in split view");
      await setMode(app, path, "unified");
      await expectDraft(app, sel, text, "back in unified view");

      // (d) Another file: the composer is not drawn, the keys work there; coming back finds it.
      await openFile(app, fx.other);
      await waitFor(app, "no composer", () => !document.querySelector("[data-comment-composer]"));
      assert.equal(await keyMode(app), "NORMAL");
      const before = await cursorRow(app);
      await app.press("j");
      await waitFor(app, "j moved the cursor", (b) => document.querySelector("[data-cursor]")?.getAttribute("data-row") !== b, before);
      await openFile(app, path);
      await expectDraft(app, sel, text, "back on its file");
      assert.equal(await keyMode(app), "INSERT");

      // (e) The palette opens over it and closes again.
      await app.chord("Control", "k");
      await waitFor(app, "the palette", () => document.querySelector('[role="dialog"]'));
      await app.press("Escape");
      await waitFor(app, "the palette closed", () => !document.querySelector('[role="dialog"]'));
      await expectDraft(app, sel, text, "after the palette");

      // The field has the focus again, so the keys of insert mode are the field's.
      await waitFor(app, "the field focused again", () => document.activeElement?.name === "comment-body");
      await app.chord("Control", "Enter");
      await waitFor(
        app,
        "the comment listed",
        (t) => [...document.querySelectorAll('[data-pane="comments"] [data-comment-id] p')].some((p) => p.textContent === t),
        text,
      );
      assert.equal(await composerState(app, sel), null, "the composer closed");
      await app.screenshot?.("composer-kept-and-sent");
    },
  ],
  [
    "quotes the code of a drag: one side in split view, with the rows' markers in unified view",
    async (app, fx) => {
      const path = fx.file.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      const lastQuote = () =>
        waitFor(
          app,
          "the quoted comment",
          () => [...document.querySelectorAll('[data-pane="comments"] [data-comment-id]')].pop()?.querySelector("p.font-mono")?.textContent,
        );
      const send = async (body) => {
        await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
        await waitFor(app, "the composer", () => document.activeElement?.name === "comment-body");
        await app.type(body);
        await app.chord("Control", "Enter");
        await waitFor(
          app,
          `${body} listed`,
          (t) => [...document.querySelectorAll('[data-pane="comments"] [data-comment-id] p')].some((p) => p.textContent === t),
          body,
        );
      };

      // Split: the first three rows of the first hunk with a new side, dragged on that side.
      await setMode(app, path, "split");
      const rows = await app.run(
        (s) =>
          [...document.querySelectorAll(s + " [data-diff-row]")]
            .filter((r) => r.querySelector('[data-side="new"][data-code-line]') && r.querySelector('[data-side="old"][data-code-line]'))
            .slice(0, 3)
            .map((r) => Number(r.dataset.row)),
        sel,
      );
      const cell = (r, side) => `${sel} [data-row="${r}"] [data-side="${side}"][data-code-line] > :last-child`;
      const expected = (side, from, to) =>
        app.run(
          (s, sd, a, b) => {
            const lines = [];
            for (let r = a; r <= b; r++) {
              const c = document.querySelector(`${s} [data-row="${r}"] [data-side="${sd}"][data-code-line]`);
              if (c) lines.push([c.children[1].textContent, c.lastElementChild.textContent.replace(/\u200b/g, "")]);
            }
            const marked = lines.some(([m]) => m !== " ");
            return lines.map(([m, t]) => (marked ? m : "") + t).join("\n");
          },
          sel,
          side,
          from,
          to,
        );
      await app.drag(cell(rows[0], "new"), cell(rows[2], "new"));
      const want = await expected("new", rows[0], rows[2]);
      await send("One side only.");
      const split = await lastQuote();
      assert.equal(split, want.trim() === "" ? split : want);
      const oldOnly = await expected("old", rows[0], rows[2]);
      if (oldOnly !== want) assert.notEqual(split, oldOnly, "the other side is not quoted");

      // Unified: deleted and added lines keep their markers, and no empty line brings a zero-width space.
      await setMode(app, path, "unified");
      const changed = await app.run((s) => {
        const all = [...document.querySelectorAll(s + " [data-diff-row]")];
        const del = all.find((r) => r.querySelector(".text-del-fg"));
        const add = all.find((r) => Number(r.dataset.row) > Number(del.dataset.row) && r.querySelector(".text-add-fg"));
        return [Number(del.dataset.row), Number(add.dataset.row)];
      }, sel);
      const code = (r) => `${sel} [data-row="${r}"] [data-code-line] > :last-child`;
      await app.drag(code(changed[0]), code(changed[1]));
      await send("With markers.");
      const unified = await lastQuote();
      assert.ok(unified.startsWith("\u2212"), unified);
      assert.ok(
        unified.split("\n").some((l) => l.startsWith("+")),
        unified,
      );
      assert.ok(!unified.includes("\u200b"), "no zero-width space");
    },
  ],
  [
    "Enter on a focused hunk comment button quotes the selection as it is then",
    async (app, fx) => {
      const path = fx.file.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      await setMode(app, path, "unified");
      // A mouse press somewhere first, then a selection made without the mouse
      // (WebKit clears it as the button takes the focus).
      await app.click(`${sel} [data-row="1"] [data-code-line] > :last-child`);
      await app.run((s) => {
        const code = (r) => document.querySelector(`${s} [data-row="${r}"] [data-code-line] > :last-child`).firstChild;
        getSelection().setBaseAndExtent(code(2), 0, code(3), 1);
      }, sel);
      // The selection is seen before the button takes the focus.
      await new Promise((r) => setTimeout(r, 100));
      await app.run((s) => {
        document.querySelector(`${s} [data-row="0"] button[aria-label="Comment on this hunk"]`).focus();
      }, sel);
      await app.press("Enter");
      const placed = await waitFor(
        app,
        "the composer after the selection",
        (s) => {
          const slot = document.querySelector(s + " [data-composer-after]");
          if (!slot) return null;
          const tinted = [...document.querySelectorAll(s + " .tavro-selected")].map((e) => Number(e.closest("[data-diff-row]").dataset.row));
          return { after: slot.dataset.composerAfter, tinted, quoted: slot.textContent.includes("selected lines") };
        },
        sel,
      );
      assert.deepEqual(placed, { after: "3", tinted: [2, 3], quoted: true });
      await app.press("Escape");
      await waitFor(app, "the composer closed", () => !document.querySelector("[data-comment-composer]"));
    },
  ],
  [
    "a comment whose hunk is reverted stands at the file's top and says so, its text kept",
    async (app, fx) => {
      if (!fx.revert) return;
      const path = fx.file.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      await setMode(app, path, "unified");
      const last = await lastHeaderRow(app, sel);
      await app.click(`${sel} [data-row="${last}"] button[aria-label="Comment on this hunk"]`);
      await waitFor(app, "the composer", () => document.activeElement?.name === "comment-body");
      const text = "Was this meant to go?";
      await app.type(text);
      await fx.revert();
      await waitFor(app, "the composer at the top", (s) => document.querySelector(s + " [data-composer-after]")?.dataset.composerAfter === "top", sel);
      const notice = await app.run((s) => document.querySelector(s + ' [data-comment-composer] [role="note"]')?.textContent, sel);
      assert.equal(notice, "The hunk this was written on has changed; the comment stays on the file.");
      await expectDraft(app, sel, text, "after its hunk went");
      await app.screenshot?.("composer-hunk-gone");
      await app.press("Escape");
      await waitFor(app, "the composer closed", () => !document.querySelector("[data-comment-composer]"));
    },
  ],
];
