// The diff view's measurements, written once for every engine: plain
// functions that the engine sends into the page as source and awaits. They
// read only the view's DOM contract: the scroller [data-testid="diff-scroll"]
// (today's preview: [data-file]), rows [data-diff-row] with data-row, the
// cursor row [data-cursor], code [data-code-line] and the large-file banner.
// Long tasks come from the Long Tasks API where the engine has it; the
// longest gap between animation frames is measured everywhere.

/**
 * Clicks the file `path` in the file list (and "Render anyway" when the
 * large-file banner shows), and times, from that click, the banner, the
 * first painted rows and the first painted coloured rows.
 */
export async function openFile(path, { timeoutMs = 30000 } = {}) {
  const inFile = `[data-file="${CSS.escape(path)}"]`;
  const rowsSel = `${inFile} [data-diff-row], ${inFile} [data-code-line]`;
  // Coloured by a token class, or by a style of its own (older builds, imported themes).
  const colourSel = `${inFile} [data-code-line] span[class*="tavro-tc"], ${inFile} [data-code-line] span[style*="color"]`;
  const now = () => performance.now();
  // Today's preview marks its rows only by their code.
  const countRows = (el) => el?.querySelectorAll("[data-diff-row]").length || el?.querySelectorAll("[data-code-line]").length || 0;
  // Paint follows the frame's script, so the frame after the change is the first that shows it.
  const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(now()))));

  const tasks = [];
  const longTasks = PerformanceObserver.supportedEntryTypes?.includes("longtask");
  const taskObserver = longTasks ? new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration))) : null;
  taskObserver?.observe({ type: "longtask" });
  let gap = 0;
  let framing = true;
  let last = null;
  const frame = (t) => {
    if (last !== null) gap = Math.max(gap, t - last);
    last = t;
    if (framing) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  await new Promise((r) => requestAnimationFrame(r));

  const result = { banner: null, rows: null, coloured: null, fromRenderAnyway: null };
  const start = now();
  let renderClick = null;
  let observer = null;
  await new Promise((resolve) => {
    const seen = { rows: false, coloured: false };
    const check = () => {
      const banner = document.querySelector('[data-testid="large-file-banner"]');
      if (banner && renderClick === null) {
        renderClick = now();
        result.banner = renderClick - start;
        banner.querySelector("button")?.click();
      }
      if (!seen.rows && document.querySelector(rowsSel)) {
        seen.rows = true;
        void painted().then((t) => (result.rows = t - start));
      }
      if (!seen.coloured && document.querySelector(colourSel)) {
        seen.coloured = true;
        void painted().then((t) => {
          result.coloured = t - start;
          resolve();
        });
      }
    };
    observer = new MutationObserver(check);
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["style"] });
    setTimeout(resolve, timeoutMs);
    document.querySelector(`[data-path="${CSS.escape(path)}"]`).click();
    check();
  });
  observer.disconnect();
  // Work that follows the colours (the rest of the slices) still counts.
  await new Promise((r) => setTimeout(r, 300));
  framing = false;
  taskObserver?.disconnect();
  const sinceRender = (t) => (t === null ? null : t - (renderClick - start));
  if (renderClick !== null) result.fromRenderAnyway = { rows: sinceRender(result.rows), coloured: sinceRender(result.coloured) };
  return {
    ...result,
    longestTask: longTasks ? Math.max(0, ...tasks) : null,
    longTasks: longTasks ? tasks.length : null,
    longestFrameGap: gap,
    rowsInPage: countRows(document.querySelector(inFile)),
  };
}

/** Intervals of `frames` animation frames; with `step`, the scroller moves that many px each frame (reversing at an end). */
export async function frames(path, { frames: count = 300, step = 0 } = {}) {
  const scroller =
    document.querySelector(`[data-testid="diff-scroll"][data-file="${CSS.escape(path)}"]`) ?? document.querySelector(`[data-file="${CSS.escape(path)}"]`);
  if (step) {
    scroller.scrollTop = 0;
    for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
  }
  const tasks = [];
  const longTasks = PerformanceObserver.supportedEntryTypes?.includes("longtask");
  const taskObserver = longTasks ? new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration))) : null;
  taskObserver?.observe({ type: "longtask" });
  const intervals = [];
  const countRows = (el) => el.querySelectorAll("[data-diff-row]").length || el.querySelectorAll("[data-code-line]").length;
  let maxRows = 0;
  let dir = 1;
  await new Promise((resolve) => {
    let last = null;
    const tick = (t) => {
      if (last !== null) intervals.push(t - last);
      last = t;
      if (intervals.length >= count) return resolve();
      if (step) {
        const end = scroller.scrollHeight - scroller.clientHeight;
        if ((dir > 0 && scroller.scrollTop + step > end) || (dir < 0 && scroller.scrollTop - step < 0)) dir = -dir;
        scroller.scrollTop += dir * step;
        maxRows = Math.max(maxRows, countRows(scroller));
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  taskObserver?.disconnect();
  return { intervals, longestTask: longTasks ? Math.max(0, ...tasks) : null, rowsInPage: maxRows, mode: scroller.getAttribute("data-mode") };
}

/** Switches the view mode with its toggle; answers false when the view has none. */
export async function setMode(mode) {
  // The workspace header's segmented control, or the preview's older toggle.
  const button = [...document.querySelectorAll('[aria-label="View mode"] button, [aria-label="View"] button')].find(
    (b) => (b.getAttribute("aria-label") ?? b.textContent).trim().toLowerCase() === mode,
  );
  if (!button) return false;
  if (button.getAttribute("aria-checked") !== "true" && button.getAttribute("aria-pressed") !== "true") button.click();
  const deadline = performance.now() + 10000;
  while (!document.querySelector(`[data-testid="diff-scroll"][data-mode="${mode}"] [data-diff-row]`)) {
    if (performance.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
  return true;
}

/**
 * Holds `key` for `ms` as key repeat does: keydown events (repeat set after
 * the first) at `rate` a second through the page's own key handler. At each
 * frame it compares the cursor's row with the keys sent so far.
 */
export async function holdKey(key, { ms = 2000, rate = 30 } = {}) {
  const cursorRow = () => Number(document.querySelector("[data-cursor]")?.getAttribute("data-row"));
  const first = cursorRow();
  if (!Number.isFinite(first)) return { cursor: false };
  let sent = 0;
  let framesSeen = 0;
  let maxLag = 0;
  let laggingFrames = 0;
  let holding = true;
  let lastKeyAt = 0;
  const code = "Key" + key.toUpperCase();
  const target = document.body;
  // Repeats the system made while the page was busy wait in its queue: every key due by now is sent.
  const from = performance.now();
  const timer = setInterval(() => {
    const due = Math.min(Math.floor(((performance.now() - from) * rate) / 1000) + 1, Math.round((ms * rate) / 1000));
    for (; sent < due; sent++) target.dispatchEvent(new KeyboardEvent("keydown", { key, code, repeat: sent > 0, bubbles: true, cancelable: true }));
    lastKeyAt = performance.now();
  }, 1000 / rate);
  let caughtUpAt = null;
  await new Promise((resolve) => {
    const tick = () => {
      framesSeen += holding ? 1 : 0;
      const lag = sent - (cursorRow() - first);
      if (holding) {
        maxLag = Math.max(maxLag, lag);
        // The key sent just before this frame may still be on its way.
        if (lag > 1) laggingFrames++;
      } else if (lag <= 0) {
        caughtUpAt = performance.now();
        return resolve();
      } else if (performance.now() - lastKeyAt > 3000) return resolve();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    setTimeout(() => {
      clearInterval(timer);
      holding = false;
      target.dispatchEvent(new KeyboardEvent("keyup", { key, code, bubbles: true }));
    }, ms);
  });
  return {
    cursor: true,
    keys: sent,
    frames: framesSeen,
    maxLag,
    laggingFrames,
    moved: cursorRow() - first,
    catchUpMs: caughtUpAt === null ? null : caughtUpAt - lastKeyAt,
  };
}

/** Clicks the repository `name` in the recent list and answers the time until the file `firstPath` is listed. */
export async function openRecent(name, firstPath, { timeoutMs = 120000 } = {}) {
  const wait = async (what, find) => {
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const found = find();
      if (found) return found;
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 10));
    }
  };
  const entry = await wait(`${name} in the recent list`, () => [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(name)));
  const start = performance.now();
  entry.click();
  await wait(`${firstPath} in the file list`, () => document.querySelector(`[data-path="${CSS.escape(firstPath)}"]`));
  return performance.now() - start;
}

/** Adds a style sheet to the page. */
export function addStyle(css) {
  document.head.append(Object.assign(document.createElement("style"), { textContent: css }));
  return true;
}
