// The workspace's measurements, written once for every engine: plain
// functions sent into the page as source. They read only stable DOM: the
// source switch [aria-label="Diff source"], the commit list
// [data-testid="commit-list"] with rows [data-commit-id], and the diff view
// [data-testid="diff-scroll"][data-file] with rows [data-diff-row] and code
// [data-code-line]. Only a function's source reaches the page, so the
// helpers they share are installed first (`installHelpers`). Long tasks come from the Long Tasks API where the engine
// has it (Chromium); the longest gap between animation frames is measured
// everywhere (WebKit has no Long Tasks).

/** Installs the helpers the other functions share as `window.__bench`. */
export function installHelpers() {
  window.__bench = {
    /** Waits until `find()` answers something, polling every 10 ms. */
    async until(what, find, ms = 120000) {
      const deadline = performance.now() + ms;
      for (let found = find(); ; found = find()) {
        if (found) return found;
        if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 10));
      }
    },
    // Paint follows the frame's script, so the frame after the change is the first that shows it.
    painted: () => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now())))),
  };
  return true;
}

/**
 * Shows the commit list: picks the Commit source when another is shown, then
 * waits for the commit's diff and for a second of quiet frames, so what
 * follows is measured alone. Answers the newest commit's id.
 */
export async function showCommits() {
  const { until } = window.__bench;
  const segment = document.querySelector('[aria-label="Diff source"] [data-value="commit"]');
  if (segment && segment.getAttribute("aria-checked") !== "true") segment.click();
  const row = await until("the commit list", () => document.querySelector('[data-testid="commit-list"] [data-commit-id]'));
  await until("the commit's diff", () => document.querySelector('[data-testid="diff-scroll"] [data-diff-row]'));
  await new Promise((resolve) => {
    const deadline = performance.now() + 20000;
    let quietSince = null;
    let last = null;
    const tick = (t) => {
      if (last !== null && t - last > 50) quietSince = null;
      quietSince ??= t;
      last = t;
      if (t - quietSince >= 1000 || t > deadline) return resolve();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  return row.dataset.commitId;
}

/**
 * Scrolls the commit list to the end of history, `rowsPerFrame` rows a
 * frame, until `total` commits are listed and the last one is drawn. At each
 * frame it counts the row elements in the page and the most the viewport
 * allows (its rows, the row cut at its edge, and `overscan` beyond each end).
 */
export async function scrollCommitsToEnd(total, { rowsPerFrame = 10, overscan = 12, timeoutMs = 120000 } = {}) {
  const list = document.querySelector('[data-testid="commit-list"]');
  const scroller = [...list.querySelectorAll("*")].find((e) => getComputedStyle(e).overflowY === "auto");
  const rowHeight = list.querySelector("[data-commit-id]").getBoundingClientRect().height;
  const allowed = Math.ceil(scroller.clientHeight / rowHeight) + 1 + 2 * overscan;
  const listed = () => list.querySelectorAll("[data-commit-id]");
  const tasks = [];
  const longTasks = PerformanceObserver.supportedEntryTypes?.includes("longtask");
  const observer = longTasks ? new PerformanceObserver((l) => tasks.push(...l.getEntries().map((e) => ({ at: e.startTime - start, ms: e.duration })))) : null;
  observer?.observe({ type: "longtask" });
  scroller.scrollTop = 0;
  await new Promise((r) => requestAnimationFrame(r));
  const start = performance.now();
  const gaps = [];
  let mostRows = 0;
  let longestGap = 0;
  let frames = 0;
  let last = null;
  const ids = new Set();
  const lastId = () => listed()[listed().length - 1]?.dataset.commitId;
  // The virtual list's height holds a row for every loaded commit.
  const loaded = () => Math.round(scroller.scrollHeight / rowHeight);
  await new Promise((resolve, reject) => {
    const tick = (t) => {
      if (last !== null) longestGap = Math.max(longestGap, t - last);
      if (last !== null && t - last > 50) gaps.push({ at: last - start, ms: t - last, loaded: loaded() });
      last = t;
      frames++;
      const rows = listed();
      for (const row of rows) ids.add(row.dataset.commitId);
      mostRows = Math.max(mostRows, rows.length);
      const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      if (loaded() >= total && atEnd) return resolve();
      if (performance.now() - start > timeoutMs) return reject(new Error(`the commit list stopped at ${loaded()} of ${total} commits`));
      scroller.scrollTop += rowsPerFrame * rowHeight;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const end = performance.now();
  // A page past the end would show as more rows than the total.
  await new Promise((r) => setTimeout(r, 500));
  observer?.disconnect();
  return {
    ms: end - start,
    frames,
    listed: loaded(),
    seen: ids.size,
    lastId: lastId(),
    mostRows,
    allowed,
    longestTask: longTasks ? Math.max(0, ...tasks.map((t) => t.ms)) : null,
    tasks,
    gaps,
    longestGap,
  };
}

/** The longest gap and the p95 over `count` animation frames of an idle page: what the display allows beside the figures above. */
export async function idleFrames(count = 180) {
  const gaps = [];
  await new Promise((resolve) => {
    let last = null;
    const tick = (t) => {
      if (last !== null) gaps.push(t - last);
      last = t;
      if (gaps.length >= count) return resolve();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  gaps.sort((x, y) => x - y);
  return { p95: gaps[Math.ceil(0.95 * gaps.length) - 1], longest: gaps[gaps.length - 1] };
}

/** Scrolls the commit list back to the top. */
export async function commitsToTop() {
  const { until } = window.__bench;
  const list = document.querySelector('[data-testid="commit-list"]');
  const scroller = [...list.querySelectorAll("*")].find((e) => getComputedStyle(e).overflowY === "auto");
  scroller.scrollTop = 0;
  await until("the list at its top", () => scroller.scrollTop === 0 && list.querySelector("[data-commit-id]"));
  for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
  return true;
}

/**
 * Clicks the commit `id` and answers the time until the diff's first rows of
 * a file under `folder` are painted (the other commit changes another folder).
 */
export async function switchCommit(id, folder, { timeoutMs = 60000 } = {}) {
  const { until, painted } = window.__bench;
  const rows = `[data-testid="diff-scroll"][data-file^="${CSS.escape(folder)}/"] [data-diff-row]`;
  const row = await until(`commit ${id}`, () => document.querySelector(`[data-commit-id="${CSS.escape(id)}"]`));
  const start = performance.now();
  row.click();
  await until(`rows under ${folder}/`, () => document.querySelector(rows), timeoutMs);
  const shown = (await painted()) - start;
  // Let the colours and the rest of the load settle before the next switch.
  await new Promise((r) => setTimeout(r, 300));
  return shown;
}

/**
 * Arms a watch for a drawn code line of `path` containing `marker`; the next
 * call of `changedRowsAt` answers the wall-clock time (ms since the epoch) of
 * the first frame painted with it. Arming first lets the file be written
 * while the page is already watching.
 */
export function armChangeWatch(path, marker) {
  const { painted } = window.__bench;
  const sel = `[data-testid="diff-scroll"][data-file="${CSS.escape(path)}"] [data-code-line]`;
  const has = () => [...document.querySelectorAll(sel)].some((e) => e.textContent.includes(marker));
  window.__benchChange = new Promise((resolve) => {
    const check = () => {
      if (!has()) return;
      observer.disconnect();
      void painted().then((t) => resolve(performance.timeOrigin + t));
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    check();
    setTimeout(() => resolve(null), 120000);
  });
  return true;
}

export const changedRowsAt = () => window.__benchChange;
