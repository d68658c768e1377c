// Journeys through viewed marks, comments and notes, written once for every
// engine. Besides run, click and press (see diff.mjs) an engine adapter gives:
//   chord(...keys)        keys held together: chord("Control", "z")
//   type(text)            types text into the focused element
//   drag(from, to)        a real mouse drag from the left edge of one element to the inside of another
//   screenshot(name)      optional: keeps a picture of the window
// and `fixture` holds:
//   modified { path }     a modified file of two hunks or more, whose first hunk has at least five lines
//   offline               true where no agent owns the review, so comments stay queued
//   repos { same, other } the names of the open repository and of another one in the recent list
import assert from "node:assert/strict";
import { lastHeaderRow, openFile, scrollerOf, waitFor } from "./diff.mjs";

const VIEWED_BUTTON = '[data-testid="file-header"] button[aria-pressed]';

/** The viewed state of `path` as its header (when shown), its tree row and the progress strip draw it. */
const viewedState = (app, path) =>
  app.run(
    (p, headerButton) => {
      const row = document.querySelector(`[data-testid="file-tree"] [data-path="${p}"]`).closest('[role="treeitem"]');
      const header = document.querySelector('[data-testid="file-header"]');
      const button = document.querySelector(headerButton);
      return {
        shown: header?.textContent.includes(p.split("/").pop()) ?? false,
        header: button?.getAttribute("aria-pressed") ?? null,
        label: button?.querySelector("span")?.textContent ?? null,
        tree: row.querySelector("button[aria-pressed]").getAttribute("aria-label"),
        struck: !!row.querySelector(".line-through"),
        reviewed: Number(document.querySelector('[data-testid="file-tree"]').textContent.match(/(\d+) of \d+/)[1]),
      };
    },
    path,
    VIEWED_BUTTON,
  );

async function expectViewed(app, path, want, what) {
  const pick = (got) => Object.fromEntries(Object.keys(want).map((k) => [k, got[k]]));
  const end = Date.now() + 10000;
  let got;
  do {
    got = pick(await viewedState(app, path));
    if (JSON.stringify(got) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 50));
  } while (Date.now() < end);
  assert.deepEqual(got, want, what);
}

/** Clicks the last button under `scope` whose text starts with `label` (the composer's submit button follows its kind toggles). */
async function clickButton(app, scope, label) {
  await waitFor(
    app,
    `button ${label}`,
    (s, l) => {
      for (const b of document.querySelectorAll(s + " button")) b.removeAttribute("data-journey-target");
      const b = [...document.querySelectorAll(s + " button")].filter((e) => e.textContent.trim().startsWith(l) && !e.disabled).pop();
      b?.setAttribute("data-journey-target", "");
      return !!b;
    },
    scope,
    label,
  );
  await app.click(`${scope} button[data-journey-target]`);
}

/** What the comments pane lists, entry by entry. */
const paneEntries = (app) =>
  app.run(() =>
    [...document.querySelectorAll('[data-pane="comments"] [data-comment-id]')].map((e) => ({
      kind: e.querySelector(".font-semibold").textContent,
      body: e.querySelector("p").textContent,
      quoted: e.querySelector("p.font-mono")?.textContent ?? null,
      // The delivery dot of a comment, the badge of a note.
      state: e.querySelector('[role="img"]')?.getAttribute("aria-label") ?? (e.textContent.includes("Private") ? "Private" : null),
    })),
  );

const editorStatus = (app) => app.run(() => document.querySelector('[role="status"][aria-label="Editor status"]').textContent);

const composerOpen = (app) => waitFor(app, "the composer", () => document.activeElement?.name === "comment-body");

export const markJourneys = [
  [
    "marks a file viewed from its header and its tree row, and undoes each with Ctrl+Z",
    async (app, fx) => {
      const path = fx.modified.path;
      await openFile(app, path);
      const next = await app.run((p) => {
        const paths = [...document.querySelectorAll('[data-testid="file-tree"] [data-path]')].map((e) => e.dataset.path);
        return paths[paths.indexOf(p) + 1];
      }, path);
      assert.ok(next, "the fixture has a file after the modified one");
      const before = await viewedState(app, path);
      const unviewed = { shown: true, header: "false", label: "Mark viewed", tree: "Mark viewed", struck: false, reviewed: before.reviewed };
      const viewed = { shown: true, header: "true", label: "Viewed", tree: "Mark not viewed", struck: true, reviewed: before.reviewed + 1 };
      await expectViewed(app, path, unviewed, "at first");

      await app.click(VIEWED_BUTTON);
      await expectViewed(app, path, viewed, "after its header's button");
      await app.chord("Control", "z");
      await expectViewed(app, path, unviewed, "after Ctrl+Z");

      await app.click(`[data-path="${path}"] + button`);
      await expectViewed(app, path, viewed, "after its tree toggle");
      await app.chord("Control", "z");
      await expectViewed(app, path, unviewed, "after the second Ctrl+Z");

      // v marks the file and moves on; undo unmarks it where the reader now is.
      await app.press("v");
      await expectViewed(app, path, { ...viewed, shown: false, header: "false", label: "Mark viewed" }, "after v");
      assert.equal((await viewedState(app, next)).shown, true, "v moved to the next file");
      await app.chord("Control", "z");
      await expectViewed(app, path, { ...unviewed, shown: false }, "after undoing v");
      assert.equal((await viewedState(app, next)).shown, true, "undo stays on the file the reader is on");

      // Ctrl+Z in the composer's text field is the field's own undo.
      await openFile(app, path);
      await app.click(VIEWED_BUTTON);
      await expectViewed(app, path, viewed, "marked again");
      await app.press("c");
      await composerOpen(app);
      await app.type("x");
      await app.chord("Control", "z");
      await app.press("Escape");
      await waitFor(app, "the composer closed", () => !document.querySelector('[data-testid="comment-composer"]'));
      await expectViewed(app, path, viewed, "after Ctrl+Z in the composer");
      await app.chord("Control", "z");
      await expectViewed(app, path, unviewed, "after Ctrl+Z outside it");
    },
  ],
  [
    "writes a comment on selected lines and a private note, listed in the comments pane",
    async (app, fx) => {
      const path = fx.modified.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      await app.drag(`${sel} [data-row="2"] [data-code-line] > :last-child`, `${sel} [data-row="4"] [data-code-line] > :last-child`);
      await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
      await composerOpen(app);
      const at = await app.run((s) => {
        const strip = document.querySelector(s + " [data-comment-composer]");
        return { row: Number(strip.closest("[data-composer-after]").dataset.composerAfter), footer: strip.querySelector("span.font-mono").textContent };
      }, sel);
      assert.equal(at.row, 4, "the composer stands after the last selected row");
      assert.ok(at.footer.startsWith(path + " · @@") && at.footer.endsWith(" · selected lines"), at.footer);

      await app.type("Rename this helper.");
      await clickButton(app, '[data-testid="comment-composer"]', "Comment");
      await waitFor(app, "the comments pane with the comment", () => document.querySelectorAll('[data-pane="comments"] [data-comment-id]').length === 1);
      assert.equal(await app.run(() => !!document.querySelector('[data-testid="comment-composer"]')), false, "the composer closed");
      const [comment] = await paneEntries(app);
      assert.equal(comment.kind, "Comment");
      assert.equal(comment.body, "Rename this helper.");
      assert.ok(comment.quoted && comment.quoted.length > 0, "the selected lines are quoted");

      // c opens a composer on the cursor's hunk, and hides the pane while it is open.
      await app.press("c");
      await composerOpen(app);
      assert.equal(await app.run(() => !!document.querySelector('[data-pane="comments"]')), false, "the pane hides while composing");
      await clickButton(app, '[data-testid="comment-composer"]', "Note");
      await app.run(() => document.querySelector('[name="comment-body"]').focus());
      await app.type("Check the other callers first.");
      await clickButton(app, '[data-testid="comment-composer"]', "Save note");
      await waitFor(app, "the note listed", () => document.querySelectorAll('[data-pane="comments"] [data-comment-id]').length === 2);
      const entries = await paneEntries(app);
      assert.deepEqual(
        entries.map((e) => [e.kind, e.body]),
        [
          ["Comment", "Rename this helper."],
          ["Note", "Check the other callers first."],
        ],
      );
      assert.equal(entries[1].state, "Private");
      const pill = await app.run((s) => document.querySelector(s + ' [data-row="0"] .rounded-full')?.textContent, sel);
      assert.equal(pill, "2", "the hunk header counts the comment and the note");
      await app.screenshot?.("marks-comments-pane");

      if (fx.offline) {
        const pane = await waitFor(app, "the offline banner", () => document.querySelector('[data-pane="comments"] [role="alert"]')?.textContent);
        assert.equal(pane, "This review has no active agent owner. Your comment is saved; ask the intended agent to open this review in Tavro, then retry.");
        assert.equal((await paneEntries(app))[0].state, "Needs delivery");
        // The header's send button tries again and opens the pane; the pane's button retries every queued one.
        await app.click('[aria-label="Close comments"]');
        await clickButton(app, '[data-testid="file-header"]', "Send 1 comment");
        await waitFor(app, "the pane open again", () => document.querySelector('[data-pane="comments"] [role="alert"]'));
        await clickButton(app, '[data-pane="comments"]', "Retry delivery 1 to agent");
        await new Promise((r) => setTimeout(r, 300));
        assert.deepEqual(
          (await paneEntries(app)).map((e) => e.state),
          ["Needs delivery", "Private"],
        );
        // The status bar counts the queued comment, never the note.
        assert.match(await editorStatus(app), /(^|[^\d])1 queued/);
      } else {
        await waitFor(
          app,
          "the comment delivered",
          () => document.querySelector('[data-pane="comments"] [role="img"]')?.getAttribute("aria-label") !== "Needs delivery",
        );
        await waitFor(app, "nothing queued", () => !document.querySelector('[role="status"][aria-label="Editor status"]').textContent.includes("queued"));
      }
    },
  ],
  [
    "jumps from a comment in the pane to its file and hunk",
    async (app, fx) => {
      const path = fx.modified.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      const header = await lastHeaderRow(app, sel);
      assert.ok(header > 0, "the file has a second hunk");
      await app.click(`${sel} [data-row="${header}"] button[aria-label="Comment on this hunk"]`);
      await composerOpen(app);
      await app.type("On the last hunk.");
      await app.chord("Control", "Enter");
      const id = await waitFor(
        app,
        "the comment listed",
        () =>
          [...document.querySelectorAll('[data-pane="comments"] [data-comment-id]')].find((e) => e.textContent.includes("On the last hunk."))?.dataset
            .commentId,
      );
      const other = await app.run(
        (p) => [...document.querySelectorAll('[data-testid="file-tree"] [data-path]')].map((e) => e.dataset.path).find((x) => x !== p),
        path,
      );
      await openFile(app, other);
      await app.click(`[data-comment-id="${id}"]`);
      await waitFor(app, `${path} shown again`, (p) => document.querySelector('[data-testid="file-header"]')?.textContent.includes(p.split("/").pop()), path);
      await waitFor(
        app,
        "the cursor on the comment's hunk",
        (s, row) => document.querySelector(s + " [data-cursor]")?.getAttribute("data-row") === String(row),
        sel,
        header,
      );
    },
  ],
  [
    "keeps a note when the same repository is reopened, and drops it for another repository",
    async (app, fx) => {
      const sel = scrollerOf(fx.modified.path);
      const listed = () => app.run(() => [...document.querySelectorAll('[data-pane="comments"] [data-comment-id] p')].map((p) => p.textContent));
      const reopen = async (name) => {
        await app.click('[data-testid="repo-button"]');
        await clickButton(app, '[aria-label="Recent repositories"]', name);
        await waitFor(app, `${name} open`, () => document.querySelector('[data-testid="file-tree"] [data-path]'));
        await openFile(app, fx.modified.path);
        await clickButton(app, '[data-pane="diff"]', "Comments");
        await waitFor(app, "the comments pane", () => document.querySelector('[data-pane="comments"]'));
      };
      await openFile(app, fx.modified.path);
      await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
      await composerOpen(app);
      await clickButton(app, '[data-testid="comment-composer"]', "Note");
      await app.run(() => document.querySelector('[name="comment-body"]').focus());
      await app.type("Kept across a reopen.");
      await clickButton(app, '[data-testid="comment-composer"]', "Save note");
      await waitFor(app, "the note listed", () => document.querySelector('[data-pane="comments"] [data-comment-id]'));

      await reopen(fx.repos.same);
      assert.ok((await listed()).includes("Kept across a reopen."), "the note is back");
      await reopen(fx.repos.other);
      const empty = await app.run(() => document.querySelector('[data-pane="comments"]').textContent);
      // Neither engine has an agent set up.
      assert.ok(empty.includes("No comments yet.") && empty.includes("Set up Claude Code or Codex before comments can be delivered to an agent."), empty);
      await reopen(fx.repos.same);
      assert.ok(!(await listed()).includes("Kept across a reopen."), "another repository dropped the note");
    },
  ],
];

export const replyJourneys = [
  [
    "sees Seen, Working and Done arrive, with the agent's reply drawn as Markdown",
    async (app, fx) => {
      const path = fx.modified.path;
      const sel = scrollerOf(path);
      await openFile(app, path);
      await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
      await composerOpen(app);
      await app.type("Does this handle an empty list?");
      await app.chord("Control", "Enter");
      const dot = (id) => app.run((i) => document.querySelector(`[data-comment-id="${i}"] [role="img"]`)?.getAttribute("aria-label"), id);
      const id = await waitFor(
        app,
        "the new comment",
        () => [...document.querySelectorAll('[data-pane="comments"] [data-comment-id]')].pop()?.dataset.commentId,
      );
      const seen = [];
      const end = Date.now() + 15000;
      while (Date.now() < end && seen[seen.length - 1] !== "Done") {
        const label = await dot(id);
        if (label && label !== seen[seen.length - 1]) seen.push(label);
        await new Promise((r) => setTimeout(r, 40));
      }
      assert.deepEqual(
        seen.filter((l) => l !== "Needs delivery" && l !== "Sent"),
        ["Seen", "Working", "Done"],
      );
      const reply = await app.run((i) => {
        const region = document.querySelector(`[data-comment-id="${i}"] [role="status"][aria-label="Agent response"]`);
        const md = region.querySelector("[data-reply-markdown]");
        return {
          strong: md.querySelector("strong")?.textContent,
          code: md.querySelector("code")?.textContent,
          items: [...md.querySelectorAll("li")].map((li) => li.textContent),
          links: md.querySelectorAll("a").length,
          images: md.querySelectorAll("img").length,
          text: md.textContent,
        };
      }, id);
      assert.deepEqual(
        { ...reply, text: undefined },
        { strong: fx.reply.strong, code: fx.reply.code, items: fx.reply.items, links: 0, images: 0, text: undefined },
      );
      assert.ok(reply.text.includes(fx.reply.linkText), reply.text);
    },
  ],
];
