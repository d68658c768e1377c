// Journeys through the range pickers of a repository with a thousand tags,
// written once for every engine (adapter as in diff.mjs). `fixture` holds:
//   order   every ref name in the list's order: the branches, then the tags
import assert from "node:assert/strict";
import { chooseSource, expectPicked } from "./sources.mjs";
import { waitFor } from "./diff.mjs";

/** The refs of the journeys' repository: `branches` branch names, main first, then `tags` tags, each list in git's order. */
export function manyRefs(branches = 20, tags = 1000) {
  const pad = (n) => String(n).padStart(2, "0");
  return {
    branches: ["main", ...Array.from({ length: branches - 1 }, (_, i) => `topic/t${pad(i + 1)}`)],
    tags: Array.from({ length: tags }, (_, i) => `v${Math.floor(i / 100)}.${Math.floor(i / 10) % 10}.${i % 10}`),
  };
}

/** The open list's state: the focused option's text and the options drawn. */
const listState = (app) =>
  app.run(() => {
    const list = document.querySelector('[role="listbox"]');
    return (
      list && {
        focused: document.activeElement?.closest('[role="option"]')?.textContent.trim() ?? null,
        drawn: list.querySelectorAll('[role="option"]').length,
      }
    );
  });

async function expectFocused(app, name, what) {
  await waitFor(app, `${name} focused ${what}`, (n) => document.activeElement?.closest('[role="option"]')?.textContent.trim() === n, name).catch(
    async (err) => {
      assert.deepEqual(await listState(app), { focused: name }, what);
      throw err;
    },
  );
}

async function openList(app, label) {
  await app.click(`button[aria-label="${label}"]`);
  return waitFor(app, `the ${label} list with an option focused`, () => {
    const list = document.querySelector('[role="listbox"]');
    const focused = document.activeElement?.closest('[role="option"]');
    return list && focused ? { focused: focused.textContent.trim(), drawn: list.querySelectorAll('[role="option"]').length } : null;
  });
}

/** Shows the range pickers, with no list left open over the page by a journey that failed. */
async function showRange(app) {
  if (await app.run(() => !!document.querySelector('[role="listbox"]'))) await app.press("Escape");
  await chooseSource(app, "range");
}

/** A list of a thousand refs draws about a screenful of rows, not one per ref. */
const MOST_DRAWN = 60;

const VIEWPORT = '[role="listbox"] [data-radix-select-viewport]';

/** Waits until a wheel's scrolling has come to rest: the same offset twice, 100 ms apart. */
async function scrollSettled(app) {
  const at = () => app.run((v) => document.querySelector(v).scrollTop, VIEWPORT);
  for (let last = null, now = await at(); now !== last; last = now, now = await at()) await new Promise((r) => setTimeout(r, 100));
}

/**
 * Where `target` lies from the list's viewport: 0 when its row is wholly in
 * view, else the pixels to scroll by to bring it there, from the first row
 * in view and the list's order.
 */
function distanceTo(target, order, VIEWPORT) {
  const viewport = document.querySelector(VIEWPORT);
  const box = viewport.getBoundingClientRect();
  const rows = [...viewport.querySelectorAll('[role="option"]')].map((e) => ({ name: e.textContent.trim(), rect: e.getBoundingClientRect() }));
  const seen = rows.filter((r) => r.rect.bottom > box.top && r.rect.top < box.bottom);
  const hit = seen.find((r) => r.name === target);
  if (hit && hit.rect.top >= box.top && hit.rect.bottom <= box.bottom) return 0;
  const height = rows[0].rect.height;
  // Aim for the target a few rows below the viewport's top.
  return (order.indexOf(target) - order.indexOf(seen[0].name) - 3) * height;
}

export const refPickerJourneys = [
  [
    "picks a far tag by keyboard: Home and End, type-ahead, arrows and Enter reach every ref, while only the rows in view are drawn",
    async (app, fx) => {
      const { order } = fx;
      await showRange(app);
      const head = await app.run(() => document.querySelector('button[aria-label="Head"]').textContent.trim());
      const opened = await openList(app, "Head");
      assert.equal(opened.focused, order.includes(head) ? head : order[0], "the list opens on the head's ref");
      assert.ok(opened.drawn <= MOST_DRAWN, `${opened.drawn} of ${order.length} options drawn on opening`);

      await app.press("End");
      await expectFocused(app, order.at(-1), "after End");
      await app.press("Home");
      await expectFocused(app, order[0], "after Home");
      await app.press("ArrowDown");
      await expectFocused(app, order[1], "after ArrowDown");

      // "v9.9" lands on the first of v9.9.*, a thousand rows below the top.
      await app.type("v9.9");
      await expectFocused(app, "v9.9.0", "after typing v9.9");
      await app.press("ArrowDown", "ArrowDown");
      await expectFocused(app, "v9.9.2", "after two ArrowDowns");
      await app.press("ArrowUp");
      await expectFocused(app, "v9.9.1", "after ArrowUp");
      const far = await listState(app);
      assert.ok(far.drawn <= MOST_DRAWN, `${far.drawn} of ${order.length} options drawn at the far end`);
      await app.screenshot?.("ref-picker-keyboard");
      await app.press("Enter");
      await expectPicked(app, "Head", "v9.9.1");

      // Opened again, the list starts on the ref picked; Escape leaves it as it was.
      const again = await openList(app, "Head");
      assert.equal(again.focused, "v9.9.1");
      await app.press("ArrowUp");
      await expectFocused(app, "v9.9.0", "after ArrowUp");
      await app.press("Escape");
      await expectPicked(app, "Head", "v9.9.1");
      await waitFor(app, "the range's line", () =>
        document.querySelector('[data-testid="merge-base-line"]')?.textContent.replace(/\s+/g, " ").includes("...v9.9.1 using merge-base"),
      );
    },
  ],
  [
    "picks a far tag with the mouse: the wheel scrolls the list to it and a click picks it",
    async (app, fx) => {
      const { order } = fx;
      const target = "v7.3.1";
      await showRange(app);
      await openList(app, "Base");
      for (let step = 0; ; step++) {
        const by = await app.run(distanceTo, target, order, VIEWPORT);
        if (by === 0) break;
        assert.ok(step < 60, `${target} still ${by} px away after ${step} turns of the wheel`);
        await app.wheel(VIEWPORT, Math.max(-4000, Math.min(4000, Math.round(by))));
        await scrollSettled(app);
      }
      const drawn = (await listState(app)).drawn;
      assert.ok(drawn <= MOST_DRAWN, `${drawn} of ${order.length} options drawn after scrolling`);
      await app.run((t) => {
        const row = [...document.querySelectorAll('[role="listbox"] [role="option"]')].find((e) => e.textContent.trim() === t);
        row.setAttribute("data-journey-target", "");
        return true;
      }, target);
      await app.screenshot?.("ref-picker-mouse");
      await app.click("[data-journey-target]");
      await expectPicked(app, "Base", target);
      await waitFor(
        app,
        "the range's line",
        (t) => document.querySelector('[data-testid="merge-base-line"]')?.textContent.replace(/\s+/g, " ").startsWith(`Comparing ${t}...`),
        target,
      );
    },
  ],
];
