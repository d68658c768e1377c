// The commit list over a history longer than one page, written once for
// every engine (adapter as in diff.mjs). `fixture` holds:
//   total    the number of commits the repository has
//   oldest   the id of its first commit, or null where the engine's back end does not say
import assert from "node:assert/strict";
import { waitFor } from "./diff.mjs";

const PAGE = 50;

/** Scrolls the commit list to its end; answers what it shows there. */
const toEnd = (app) =>
  app.run(() => {
    const list = document.querySelector('[data-testid="commit-list"]');
    const scroller = [...list.querySelectorAll("*")].find((e) => getComputedStyle(e).overflowY === "auto");
    scroller.scrollTop = scroller.scrollHeight;
    const rows = [...list.querySelectorAll("[data-commit-id]")];
    const height = rows[0].getBoundingClientRect().height;
    return {
      heading: list.querySelector("h2").textContent.replace(/\s+/g, " ").trim(),
      rows: rows.length,
      allowed: Math.ceil(scroller.clientHeight / height) + 1 + 2 * 12,
      last: rows.reduce((a, b) => (b.getBoundingClientRect().top > a.getBoundingClientRect().top ? b : a)).dataset.commitId,
      atEnd: scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1,
    };
  });

export const commitJourneys = [
  [
    "pages the commit list to the end of history, drawing only the rows near the viewport",
    async (app, fx) => {
      await app.click('[aria-label="Diff source"] [data-value="commit"]');
      const first = await waitFor(app, "the first page", () =>
        document.querySelector('[data-testid="commit-list"] h2')?.textContent.replace(/\s+/g, " ").trim(),
      );
      assert.equal(first, `Commits ${PAGE}`);
      const seen = [];
      const deadline = Date.now() + 60000;
      for (;;) {
        const now = await toEnd(app);
        seen.push(now);
        if (now.heading === `Commits ${fx.total}` && now.atEnd && (fx.oldest === null || now.last === fx.oldest)) break;
        if (Date.now() > deadline) assert.fail(`the list stopped at ${JSON.stringify(now)}`);
        await new Promise((r) => setTimeout(r, 50));
      }
      for (const s of seen) assert.ok(s.rows <= s.allowed, `${s.rows} rows drawn, at most ${s.allowed}`);
      // Nothing is asked past the end: the count stays.
      await new Promise((r) => setTimeout(r, 500));
      assert.equal((await toEnd(app)).heading, `Commits ${fx.total}`);
      await app.screenshot?.("commits-end");
    },
  ],
];
