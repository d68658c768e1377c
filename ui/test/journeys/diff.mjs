// Journeys through the diff view, written once for every engine. An engine
// adapter gives:
//   run(fn, ...args)    runs `fn` (a plain function, sent as source) in the page, answers its JSON result
//   click(selector)     a real click on the first element the CSS selector finds
//   press(...keys)      real key presses, one after another ("j", "G", "Escape")
//   wheel(selector, dy) a real mouse wheel turn of dy px over the middle of the element
//   hover(selector)     moves the mouse over the middle of the element
// and `fixture` names the files of the change being read:
//   modified { path, hunks }, added, deleted, image { path, name }, binary, renamed { path, oldPath },
//   lockfile { path, lines }
import assert from "node:assert/strict";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(app, what, fn, ...args) {
  const end = Date.now() + 15000;
  let last;
  while (Date.now() < end) {
    last = await app.run(fn, ...args);
    if (last) return last;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what} (last answer ${JSON.stringify(last)})`);
}

export const scrollerOf = (path, mode) => `[data-testid="diff-scroll"][data-file="${path}"]` + (mode ? `[data-mode="${mode}"]` : "");

/** The row of the last hunk header drawn in the scroller `sel`. */
export const lastHeaderRow = (app, sel) =>
  app.run(
    (s) =>
      Math.max(
        ...[...document.querySelectorAll(s + " [data-diff-row]")]
          .filter((r) => r.querySelector('[aria-label="Comment on this hunk"]'))
          .map((r) => Number(r.dataset.row)),
      ),
    sel,
  );

export async function openFile(app, path) {
  await app.click(`[data-path="${path}"]`);
  await waitFor(app, `${path} shown`, (p) => document.querySelector('[data-testid="file-header"]')?.textContent.includes(p.split("/").pop()), path);
}

export async function setMode(app, path, mode) {
  await app.click(`[aria-label="View mode"] [role="radio"][data-value="${mode}"]`);
  await waitFor(app, `${mode} rows`, (sel) => document.querySelector(sel + " [data-diff-row]"), scrollerOf(path, mode));
}

async function expectCursor(app, row, what) {
  await waitFor(app, `cursor on row ${row} after ${what}`, (r) => document.querySelector("[data-cursor]")?.getAttribute("data-row") === String(r), row);
}

/** Text of the diff pane, for panels and banners. */
const paneText = (app) => app.run(() => document.querySelector('[data-pane="diff"]').textContent);

/** The change both engines show (the fake back end's files, and the repository the window test makes like them). */
export const diffFixture = (lockLines) => ({
  modified: { path: "src/stores/repoStore.ts", hunks: 2 },
  added: "src/review/inbox.rs",
  deleted: "src/legacy/poller.py",
  image: { path: "docs/screenshot.png", name: "screenshot.png" },
  binary: { path: "assets/fonts/Inter.woff2" },
  renamed: { path: "src/util/strings.ts", oldPath: "src/lib/strings.ts" },
  lockfile: { path: "ui/package-lock.json", lines: lockLines },
});

export const diffJourneys = [
  [
    "reads a file unified and split, coloured",
    async (app, fx) => {
      const { path, hunks } = fx.modified;
      await openFile(app, path);
      await setMode(app, path, "unified");
      const unified = await app.run((sel) => {
        const rows = [...document.querySelectorAll(sel + " [data-diff-row]")];
        const code = document.querySelector(sel + " [data-code-line] > :last-child");
        return {
          headers: rows.filter((r) => r.textContent.includes("@@")).length,
          marks: [...new Set(rows.map((r) => r.querySelector(".w-4")?.textContent).filter(Boolean))].sort(),
          wrap: getComputedStyle(code).whiteSpace,
          heights: [...new Set(rows.map((r) => r.getBoundingClientRect().height))],
        };
      }, scrollerOf(path));
      assert.equal(unified.headers, hunks);
      assert.deepEqual(unified.marks, [" ", "+", "\u2212"]);
      assert.equal(unified.wrap, "pre");
      assert.deepEqual(unified.heights, [21]);
      await waitFor(app, "syntax colours", (sel) => document.querySelector(sel + " [data-code-line] span[class*='tavro-tc']"), scrollerOf(path));
      await waitFor(
        app,
        "changed words on the strong colour",
        (sel) => document.querySelector(sel + " .bg-add-bg-strong") && document.querySelector(sel + " .bg-del-bg-strong"),
        scrollerOf(path),
      );

      await setMode(app, path, "split");
      const split = await app.run((sel) => {
        const grids = [...document.querySelectorAll(sel + " [data-diff-row] .grid")];
        const paired = grids.some((g) => g.children[0].className.includes("bg-del-bg") && g.children[2].className.includes("bg-add-bg"));
        // A context line after an uneven change has its old number on the left and its new one on the right.
        const numbered = grids.some((g) => {
          const [left, , right] = g.children;
          const context = (c) => c.dataset.codeLine !== undefined && !/bg-(add|del)-bg/.test(c.className);
          return context(left) && context(right) && Number(right.firstChild.textContent) === Number(left.firstChild.textContent) + 1;
        });
        const code = document.querySelector(sel + " [data-code-line] > :last-child");
        const scroller = document.querySelector(sel);
        return { paired, numbered, wrap: getComputedStyle(code).whiteSpace, sideways: scroller.scrollWidth > scroller.clientWidth };
      }, scrollerOf(path));
      assert.deepEqual(split, { paired: true, numbered: true, wrap: "pre-wrap", sideways: false });
      await waitFor(
        app,
        "colours on both sides",
        (sel) =>
          document.querySelector(sel + " .grid > [data-code-line]:first-child span[class*='tavro-tc']") &&
          document.querySelector(sel + " .grid > [data-code-line]:last-child span[class*='tavro-tc']"),
        scrollerOf(path),
      );
      // Nothing here spans lines, so a context line is coloured alike on both sides, every token whole.
      // Each hunk's sides arrive on their own, so wait for all of them before comparing.
      const unlike = (sel) => {
        const pieces = (cell) => [...cell.lastElementChild.children].map((s) => s.textContent + "|" + getComputedStyle(s).color).join(" ");
        return [...document.querySelectorAll(sel + " [data-diff-row] .grid")]
          .filter((g) => g.children[0].dataset.codeLine !== undefined && !/bg-(add|del)-bg/.test(g.children[0].className + g.children[2].className))
          .map((g) => [pieces(g.children[0]), pieces(g.children[2])])
          .filter(([left, right]) => left !== right);
      };
      let differ = [];
      for (const end = Date.now() + 15000; Date.now() < end; await sleep(50)) {
        differ = await app.run(unlike, scrollerOf(path));
        if (differ.length === 0) break;
      }
      assert.deepEqual(differ, []);
      await setMode(app, path, "unified");
    },
  ],
  [
    "moves the cursor with j, k, counts, gg and G",
    async (app, fx) => {
      await openFile(app, fx.modified.path);
      await expectCursor(app, 0, "opening");
      const last = await app.run(
        (sel) => Math.max(...[...document.querySelectorAll(sel + " [data-diff-row]")].map((r) => Number(r.dataset.row))),
        scrollerOf(fx.modified.path),
      );
      const steps = [
        [["j"], 1],
        [["3", "j"], 4],
        [["k"], 3],
        [["g", "g"], 0],
        [["G"], last],
        [["2", "G"], 1],
        [["1", "0", "0", "0", "j"], last],
        [["5", "g", "g"], 4],
      ];
      for (const [keys, row] of steps) {
        await app.press(...keys);
        await expectCursor(app, row, keys.join(""));
      }
      await app.press("g", "g");
      await expectCursor(app, 0, "gg");
      // A held key: presses that come faster than the screen redraws each move a row.
      const burst = Math.min(last, 6);
      await app.run((n) => {
        for (let i = 0; i < n; i++) window.dispatchEvent(new KeyboardEvent("keydown", { key: "j", bubbles: true }));
      }, burst);
      await expectCursor(app, burst, `${burst} j presses within one frame`);
    },
  ],
  [
    "folds and unfolds a hunk by its button and by keys",
    async (app, fx) => {
      const sel = scrollerOf(fx.modified.path);
      await openFile(app, fx.modified.path);
      await app.click(`${sel} [data-row="0"] button[aria-label="Fold hunk"]`);
      await waitFor(
        app,
        "the hunk folded",
        (s) => !document.querySelector(s + ' [data-row="1"]') && document.querySelector(s + ' [data-row="0"]').textContent.includes("folded"),
        sel,
      );
      assert.ok(await app.run((s) => document.querySelector(s + ' [data-row="0"] button[aria-label="Unfold hunk"]'), sel));
      // The press moved the cursor to the header, so za acts on this hunk.
      await app.press("z", "a");
      await waitFor(
        app,
        "the hunk open again",
        (s) => document.querySelector(s + ' [data-row="1"]') && !document.querySelector(s + ' [data-row="0"]').textContent.includes("folded"),
        sel,
      );
      await app.press("z", "M");
      await waitFor(
        app,
        "every hunk folded",
        (s) => [...document.querySelectorAll(s + " [data-diff-row]")].every((r) => r.textContent.includes("folded")),
        sel,
      );
      await app.press("z", "R");
      await waitFor(app, "every hunk open", (s) => document.querySelector(s + ' [data-row="1"]'), sel);
    },
  ],
  [
    "shows the image, binary and renamed-only panels",
    async (app, fx) => {
      await openFile(app, fx.image.path);
      let text = await paneText(app);
      assert.ok(text.includes("Image file"), text);
      assert.ok(text.includes(`Tavro does not render a text diff for binary content. ${fx.image.name} was added.`), text);
      await openFile(app, fx.binary.path);
      text = await paneText(app);
      assert.ok(text.includes("Binary file") && text.includes("was modified."), text);
      await openFile(app, fx.renamed.path);
      text = await paneText(app);
      assert.ok(text.includes("Renamed, no content change"), text);
      const struck = await app.run(() => [...document.querySelectorAll('[data-testid="diff-panel"] .line-through')].map((e) => e.textContent));
      assert.deepEqual(struck, [fx.renamed.oldPath]);
    },
  ],
  [
    "holds a lockfile behind its banner until Render anyway",
    async (app, fx) => {
      const { path, lines } = fx.lockfile;
      await openFile(app, path);
      const grouped = await app.run((n) => n.toLocaleString(), lines);
      const banner = await app.run(() => document.querySelector('[data-testid="large-file-banner"]')?.textContent ?? "");
      assert.equal(banner, `Lockfile — generated, usually safe to skip · ${grouped} lines. Collapsed to keep scrolling instant.Render anyway`);
      assert.equal(await app.run((s) => document.querySelectorAll(s + " [data-diff-row]").length, scrollerOf(path)), 0);
      await app.click('[data-testid="large-file-banner"] button');
      await waitFor(app, "lockfile rows", (s) => document.querySelector(s + " [data-diff-row]"), scrollerOf(path));
      const drawn = await app.run((s) => document.querySelectorAll(s + " [data-diff-row]").length, scrollerOf(path));
      assert.ok(drawn > 20 && drawn < 200, `only rows near the viewport exist, saw ${drawn}`);
      // The wheel scrolls the file, and rows are drawn where it went.
      await app.wheel(scrollerOf(path), 2000);
      await waitFor(
        app,
        "rows under the wheel's scroll",
        (s) => {
          const scroller = document.querySelector(s);
          const box = scroller.getBoundingClientRect();
          const middle = box.top + box.height / 2;
          const covered = [...scroller.querySelectorAll("[data-code-line]")].some(
            (r) => r.getBoundingClientRect().top <= middle && r.getBoundingClientRect().bottom > middle,
          );
          return scroller.scrollTop >= 1000 && covered;
        },
        scrollerOf(path),
      );
      await app.press("G");
      await expectCursor(app, lines, "G");
      await waitFor(app, "scrolled to the end", () => document.querySelector('[data-testid="position"]').textContent === "100%");
      // The choice lasts while the view stays: the file draws at once when opened again.
      await openFile(app, fx.modified.path);
      await openFile(app, path);
      await waitFor(
        app,
        "lockfile rows again",
        (s) => document.querySelector(s + " [data-diff-row]") && !document.querySelector('[data-testid="large-file-banner"]'),
        scrollerOf(path),
      );
    },
  ],
  [
    "marks the missing side of added and deleted files in split view",
    async (app, fx) => {
      const strip = () => app.run(() => document.querySelector(".tavro-empty-side")?.textContent ?? null);
      await openFile(app, fx.added);
      await setMode(app, fx.added, "unified");
      // Unified code never wraps: the long line scrolls sideways.
      assert.ok(await app.run((s) => document.querySelector(s).scrollWidth > document.querySelector(s).clientWidth, scrollerOf(fx.added)));
      await setMode(app, fx.added, "split");
      // Split code wraps: the long line's row is some whole lines high, the others one.
      const heights = await app.run(
        (s) => [...document.querySelectorAll(s + " [data-diff-row]")].map((r) => r.getBoundingClientRect().height),
        scrollerOf(fx.added),
      );
      assert.equal(heights.filter((h) => h > 21).length, 1, `row heights ${heights}`);
      assert.ok(
        heights.every((h) => h % 21 === 0),
        `row heights ${heights}`,
      );
      assert.ok(await app.run((s) => document.querySelector(s).scrollWidth <= document.querySelector(s).clientWidth, scrollerOf(fx.added)));
      assert.equal(await strip(), "no previous version");
      const width = await app.run(() => document.querySelector(".tavro-empty-side").getBoundingClientRect().width);
      assert.equal(width, 76);
      await openFile(app, fx.deleted);
      await waitFor(app, "deleted file rows", (s) => document.querySelector(s + " [data-diff-row]"), scrollerOf(fx.deleted, "split"));
      assert.equal(await strip(), "no new version");
      await openFile(app, fx.modified.path);
      await waitFor(app, "modified file rows", (s) => document.querySelector(s + " [data-diff-row]"), scrollerOf(fx.modified.path, "split"));
      assert.equal(await strip(), null);
      await setMode(app, fx.modified.path, "unified");
    },
  ],
  [
    "opens the composer under a hunk and closes it with Escape",
    async (app, fx) => {
      const sel = scrollerOf(fx.modified.path);
      await openFile(app, fx.modified.path);
      await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
      const at = await waitFor(
        app,
        "the composer",
        (s) => {
          const strip = document.querySelector(s + " [data-comment-composer]");
          if (!strip?.querySelector('[data-testid="comment-composer"]')) return null;
          const row = Number(strip.closest("[data-composer-after]").dataset.composerAfter);
          const next = document.querySelector(`${s} [data-row="${row + 1}"]`);
          return { row, nextIsHeader: next ? next.textContent.includes("@@") : null, focused: document.activeElement?.name };
        },
        sel,
      );
      // Without a selection it stands after the hunk's last row.
      assert.deepEqual(at, { row: at.row, nextIsHeader: fx.modified.hunks > 1 ? true : null, focused: "comment-body" });
      assert.ok(at.row > 0);
      await app.press("Escape");
      await waitFor(app, "the composer closed", (s) => !document.querySelector(s + " [data-comment-composer]"), sel);

      // In split view too the rows below make room for it, also after it is measured.
      await setMode(app, fx.modified.path, "split");
      await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
      await waitFor(app, "the split composer", (s) => document.querySelector(s + ' [data-comment-composer] [data-testid="comment-composer"]'), sel);
      await new Promise((r) => setTimeout(r, 300));
      const gap = await app.run((s) => {
        const slot = document.querySelector(s + " [data-comment-composer]").closest("[data-composer-after]");
        const next = document.querySelector(`${s} [data-row="${Number(slot.dataset.composerAfter) + 1}"]`);
        return next.getBoundingClientRect().top - slot.getBoundingClientRect().bottom;
      }, sel);
      assert.ok(Math.abs(gap) < 1, `the next row starts ${gap} px from the composer's row`);
      await app.press("Escape");
      await setMode(app, fx.modified.path, "unified");
    },
  ],
  [
    "quotes a selection: the composer stands after its last row and tints its rows; a note is counted on its hunk",
    async (app, fx) => {
      const sel = scrollerOf(fx.modified.path);
      await openFile(app, fx.modified.path);
      // Select from the code of row 2 to that of row 4, as a reader dragging would.
      await app.run((s) => {
        const code = (r) => document.querySelector(`${s} [data-row="${r}"] [data-code-line] > :last-child`).firstChild;
        getSelection().setBaseAndExtent(code(4), 0, code(2), 0);
      }, sel);
      await app.click(`${sel} [data-row="0"] button[aria-label="Comment on this hunk"]`);
      const placed = await waitFor(
        app,
        "the composer after the selection",
        (s) => {
          const strip = document.querySelector(s + " [data-comment-composer]");
          if (!strip) return null;
          const tinted = [...document.querySelectorAll(s + " .tavro-selected")].map((e) => Number(e.closest("[data-diff-row]").dataset.row));
          return { after: Number(strip.closest("[data-composer-after]").dataset.composerAfter), tinted, where: strip.textContent.includes("selected lines") };
        },
        sel,
      );
      assert.deepEqual(placed, { after: 4, tinted: [2, 3, 4], where: true });
      // A private note: counted on its hunk, never offered to the agent.
      await app.click('[data-testid="comment-composer"] button[aria-pressed="false"]');
      const composer = await app.run(() => {
        const root = document.querySelector('[data-testid="comment-composer"]');
        const field = root.querySelector('textarea[name="comment-body"]');
        // The way React sees typing: the native setter, then an input event.
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(field, "  Why 50?  ");
        field.dispatchEvent(new Event("input", { bubbles: true }));
        return { placeholder: field.placeholder, label: field.getAttribute("aria-label") };
      });
      assert.deepEqual(composer, { placeholder: "Leave a private note…", label: "Comment for the agent" });
      await waitFor(app, "Save note enabled", () =>
        [...document.querySelectorAll('[data-testid="comment-composer"] button')].some((b) => b.textContent.startsWith("Save note") && !b.disabled),
      );
      await app.run(() => [...document.querySelectorAll('[data-testid="comment-composer"] button')].find((b) => b.textContent.startsWith("Save note")).click());
      await waitFor(
        app,
        "the composer closed and the hunk counted",
        (s) => !document.querySelector(s + " [data-comment-composer]") && document.querySelector(s + ' [data-row="0"]').textContent.includes("1comment"),
        sel,
      );
      const send = await app.run(() => [...document.querySelectorAll('[data-testid="file-header"] button')].some((b) => b.textContent.startsWith("Send")));
      assert.equal(send, false);
    },
  ],
  [
    "the tree's viewed toggle and the header's button show and change one mark",
    async (app, fx) => {
      const { path } = fx.modified;
      await openFile(app, path);
      const state = () =>
        app.run((p) => {
          const toggle = document.querySelector(`[data-path="${p}"]`).parentElement.querySelector("button[aria-pressed]");
          const header = [...document.querySelectorAll('[data-testid="file-header"] button[aria-pressed]')][0];
          return {
            tree: toggle.getAttribute("aria-label"),
            header: header.textContent.replace(/v$/, ""),
            progress: document.querySelector('[data-testid="file-tree"]').firstElementChild.textContent,
          };
        }, path);
      const before = await state();
      assert.equal(before.tree, "Mark viewed");
      assert.equal(before.header, "Mark viewed");
      await app.click('[data-testid="file-header"] button[aria-pressed]');
      await waitFor(
        app,
        "viewed from the header",
        (p) => document.querySelector(`[data-path="${p}"]`).parentElement.querySelector('button[aria-pressed="true"]'),
        path,
      );
      const after = await state();
      assert.equal(after.tree, "Mark not viewed");
      assert.equal(after.header, "Viewed");
      assert.match(after.progress, /Review progress1 of \d+/);
      await app.click(`[data-path="${path}"] + button`);
      await waitFor(app, "not viewed from the tree", () => document.querySelector('[data-testid="file-header"] button[aria-pressed="false"]'));
      assert.deepEqual(await state(), before);
    },
  ],
];
