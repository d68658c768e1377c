// Journeys through the command palette and the shortcuts dialog, written once
// for every engine (adapters: see diff.mjs and marks.mjs). `fixture` holds:
//   other { path }   a changed file that is not the one first shown
//   file { path }    a file drawn as rows, opened when the one first shown is not
//   vim              false where vim motions are off (true when left out)
// The last journey closes the repository.
import assert from "node:assert/strict";
import { openFile, scrollerOf, waitFor } from "./diff.mjs";

const INPUT = "command-palette-input";

/** What the palette shows: its group headings, the highlighted item, the empty text. */
const paletteState = (app) =>
  app.run(() => {
    const root = document.querySelector("[cmdk-root]");
    if (!root) return null;
    return {
      focused: document.activeElement?.id ?? null,
      groups: [...root.querySelectorAll("[cmdk-group]:not([hidden])")]
        .filter((g) => g.querySelector("[cmdk-item]"))
        .map((g) => g.querySelector("[cmdk-group-heading]").textContent),
      selected: root.querySelector('[cmdk-item][data-selected="true"]')?.textContent ?? null,
      checked: [...root.querySelectorAll("[cmdk-item]")].filter((i) => i.querySelector('[aria-label="current"]')).map((i) => i.textContent),
      active: [...root.querySelectorAll("[cmdk-item]")].filter((i) => i.textContent.endsWith("active")).length,
      empty: root.querySelector("[cmdk-empty]")?.textContent ?? null,
    };
  });

async function openPalette(app) {
  await app.chord("Control", "k");
  await waitFor(app, "the palette's input focused", (id) => document.activeElement?.id === id, INPUT);
}

async function search(app, text, selected) {
  await app.type(text);
  await waitFor(
    app,
    `"${selected}" highlighted for ${text}`,
    (s) => document.querySelector('[cmdk-root] [cmdk-item][data-selected="true"]')?.textContent.startsWith(s),
    selected,
  );
}

const paletteClosed = (app) => waitFor(app, "the palette closed", () => !document.querySelector("[cmdk-root]"));

const SHORTCUTS = {
  vim: {
    description: "Vim motions are on. Arrows and the mouse always work too.",
    groups: ["Move (cursor)", "Diff & search", "Act & panes"],
    row: /Close repository:q/,
  },
  plain: {
    description: "Tavro is keyboard-first. The mouse is optional.",
    groups: ["Navigation", "Review", "App"],
    row: /Close overlayEsc/,
  },
};

/** "?" opens the dialog on the table of the key mode; Escape closes it. */
export async function expectShortcuts(app, vim) {
  const want = SHORTCUTS[vim === false ? "plain" : "vim"];
  await app.press("?");
  const dialog = await waitFor(app, "the shortcuts dialog", () => {
    const d = document.querySelector('[role="dialog"]');
    return (
      d && {
        title: d.querySelector("h2").textContent,
        description: d.querySelector("p").textContent,
        groups: [...d.querySelectorAll("h3")].map((h) => h.textContent),
        text: d.textContent,
      }
    );
  });
  assert.deepEqual(dialog, { ...dialog, title: "Keyboard shortcuts", description: want.description, groups: want.groups });
  assert.match(dialog.text, want.row);
  await app.screenshot?.(vim === false ? "shortcuts-plain" : "shortcuts");
  await app.press("Escape");
  await waitFor(app, "the dialog closed", () => !document.querySelector('[role="dialog"]'));
}

const shownFile = (app) => app.run(() => document.querySelector('[data-testid="file-header"]')?.textContent ?? "");

export const paletteJourneys = [
  [
    "Ctrl+K opens the palette on its groups; typing split and Enter shows the split view",
    async (app, fx) => {
      // A file drawn as rows, so the view's switch shows (the tree's first may be a binary).
      if (!(await app.run(() => !!document.querySelector('[data-testid="diff-scroll"]')))) await openFile(app, fx.file.path);
      await openPalette(app);
      await waitFor(app, "the palette's items", () => document.querySelectorAll("[cmdk-root] [cmdk-group-heading]").length >= 4);
      const state = await paletteState(app);
      assert.deepEqual(state.groups, ["View", "Source", "Theme", "Files"]);
      assert.equal(state.checked.length, 1, "one source carries the check mark");
      assert.equal(state.active, 1, "one theme is active");
      await search(app, "split", "Split view");
      await app.press("Enter");
      await paletteClosed(app);
      const path = await app.run(() => document.querySelector('[data-testid="diff-scroll"]').dataset.file);
      await waitFor(app, "split rows", (sel) => document.querySelector(sel + " [data-diff-row]"), scrollerOf(path, "split"));
      await app.screenshot?.("palette-split");
      await openPalette(app);
      await search(app, "unified", "Unified view");
      await app.press("Enter");
      await waitFor(app, "unified rows", (sel) => document.querySelector(sel + " [data-diff-row]"), scrollerOf(path, "unified"));
    },
  ],
  [
    "a file's base name and Enter shows that file",
    async (app, fx) => {
      const name = fx.other.path.split("/").pop();
      assert.ok(!(await shownFile(app)).includes(name), "the file is not shown before");
      await openPalette(app);
      await search(app, name, fx.other.path.slice(0, fx.other.path.length - name.length) + name);
      await app.screenshot?.("palette-file");
      await app.press("Enter");
      await paletteClosed(app);
      await waitFor(app, `${fx.other.path} shown`, (n) => document.querySelector('[data-testid="file-header"]')?.textContent.includes(n), name);
    },
  ],
  [
    'the header\'s palette button opens it; a search that matches nothing shows "No matches."; Escape closes it',
    async (app) => {
      // A script's click: WebDriver's element click is refused over the header, the window's drag area.
      await app.run(() => document.querySelector('[aria-label="Open command palette"]').click());
      await waitFor(app, "the palette's input focused", (id) => document.activeElement?.id === id, INPUT);
      await app.type("zzzq");
      await waitFor(app, "No matches.", () => document.querySelector("[cmdk-root] [cmdk-empty]")?.textContent === "No matches.");
      assert.equal((await paletteState(app)).selected, null);
      await app.press("Escape");
      await paletteClosed(app);
    },
  ],
  ['"?" opens the shortcuts dialog on the table of the key mode; Escape closes it', (app, fx) => expectShortcuts(app, fx.vim)],
  [
    // WebKit keeps megabytes of every rebuild of the page's rules that a sheet taken out causes.
    "opening and closing the palette and the shortcuts dialog takes no style sheet out of the page",
    async (app, fx) => {
      const atRest = await app.run(() => {
        window.__sheetsOut = 0;
        window.__sheetWatch = new MutationObserver((list) => {
          for (const m of list) for (const n of m.removedNodes) if (n.nodeName === "STYLE" || n.nodeName === "LINK") window.__sheetsOut++;
        });
        window.__sheetWatch.observe(document.head, { childList: true });
        return document.body.getAttribute("data-scroll-locked");
      });
      // A dialog's scroll lock lets go once its closing has ended.
      const letGo = () => waitFor(app, "the dialog's scroll lock let go", (want) => document.body.getAttribute("data-scroll-locked") === want, atRest);
      for (let round = 0; round < 2; round++) {
        await openPalette(app);
        await app.type("main");
        await app.press("Escape");
        await paletteClosed(app);
        await letGo();
        await expectShortcuts(app, fx.vim);
        await letGo();
      }
      const out = await app.run(() => {
        window.__sheetWatch.disconnect();
        return window.__sheetsOut;
      });
      assert.equal(out, 0, "style sheets taken out of the page");
    },
  ],
  [
    '":" opens the palette; q and Enter close the repository',
    async (app) => {
      await app.press(":");
      await waitFor(app, "the palette's input focused", (id) => document.activeElement?.id === id, INPUT);
      assert.equal(await app.run((id) => document.getElementById(id).value, INPUT), "", "the colon is not typed into the search");
      await search(app, "q", "Close repository");
      await app.press("Enter");
      await waitFor(
        app,
        "the home screen",
        () => document.querySelector('[data-screen="welcome"] [aria-label="Recent repositories"]') && !document.querySelector('[data-testid="file-tree"]'),
      );
    },
  ],
];
