// In-page measurements of the speed table, sent into the page as source (see
// diffview-page.mjs for the DOM they read). Each answers plain numbers.

/**
 * Puts on the page the hook a benchmark build (VITE_TAVRO_BENCH=1) records
 * each part's React commits in; `off` names the parts it leaves out. In any
 * build, each call of the shell's bridge is timed, so a wait can be told
 * from the page's own work.
 */
export function installBenchHook(off) {
  window.__tavroBench = { renders: [], off, calls: [] };
  const ipc = window.__TAVRO_IPC__;
  if (!ipc || ipc.__benchTimed) return;
  const invoke = ipc.invoke.bind(ipc);
  ipc.invoke = (cmd, args) => {
    const call = { cmd, start: performance.now(), end: null };
    window.__tavroBench.calls.push(call);
    const answer = invoke(cmd, args);
    const end = () => (call.end = performance.now());
    answer.then(end, end);
    return answer;
  };
  ipc.__benchTimed = true;
}

/** The bridge calls started since `since`: { cmd: ms from `since` to the last answer of it }. */
export function callsSince(since) {
  const calls = {};
  for (const c of window.__tavroBench?.calls ?? []) {
    if (c.start < since || c.end === null || c.cmd.startsWith("plugin:")) continue;
    calls[c.cmd] = Math.max(calls[c.cmd] ?? 0, c.end - since);
  }
  return calls;
}

/** A benchmark build's commits since `since` (performance.now()), per part: { id: { commits, ms } }; null in other builds. */
export function rendersSince(since) {
  const hook = window.__tavroBench;
  if (!hook || hook.renders.length === 0) return null;
  const parts = {};
  for (const r of hook.renders) {
    if (r.at < since) continue;
    const p = (parts[r.id] ??= { commits: 0, ms: 0 });
    p.commits++;
    p.ms += r.ms;
  }
  return parts;
}

/** Frame intervals of `ms` of an idle page. */
export async function idleIntervals(ms = 3000) {
  const intervals = [];
  await new Promise((resolve) => {
    let last = null;
    const start = performance.now();
    const tick = (t) => {
      if (last !== null) intervals.push(t - last);
      last = t;
      if (t - start >= ms) return resolve();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  return intervals;
}

/**
 * Clicks the repository `name` in the recent list; answers the time to the
 * first painted code rows and every frame interval of the `ms` after the click.
 */
export async function openRecentToRows(name, { ms = 3000, timeoutMs = 120000 } = {}) {
  const find = () => [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(name));
  for (const end = performance.now() + 30000; !find(); await new Promise((r) => setTimeout(r, 20)))
    if (performance.now() > end) throw new Error(`${name} is not in the recent list`);
  const entry = find();
  const intervals = [];
  let last = null;
  let start = null;
  const framesDone = new Promise((resolve) => {
    const tick = (t) => {
      if (last !== null) intervals.push(t - last);
      last = t;
      if (start !== null && performance.now() - start >= ms) return resolve();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await new Promise((r) => requestAnimationFrame(r));
  start = performance.now();
  entry.click();
  const deadline = start + timeoutMs;
  while (!document.querySelector("[data-code-line]")) {
    if (performance.now() > deadline) throw new Error("no code rows drawn");
    await new Promise((r) => setTimeout(r, 5));
  }
  const rows = await new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now() - start))));
  await framesDone;
  // The frames' own times, so a long one can be set beside the page's other timings.
  return { rows, intervals, start };
}

/** Clicks the commit `id` and answers the time to the first painted rows of its file `path`. */
export async function commitToRows(id, path, { timeoutMs = 60000 } = {}) {
  const row = document.querySelector(`[data-commit-id="${CSS.escape(id)}"]`);
  if (!row) throw new Error(`commit ${id} is not listed`);
  const rows = `[data-testid="diff-scroll"][data-file="${CSS.escape(path)}"] [data-diff-row]`;
  const start = performance.now();
  row.click();
  const deadline = start + timeoutMs;
  while (!document.querySelector(rows)) {
    if (performance.now() > deadline) throw new Error(`no rows of ${path}`);
    await new Promise((r) => setTimeout(r, 2));
  }
  const shown = await new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now() - start))));
  await new Promise((r) => setTimeout(r, 300));
  return shown;
}

/**
 * Opens the palette with Ctrl+K, closes it with Escape and answers the time
 * from the Escape until a click at the centre of the header's palette button
 * would reach that button (it is the element at that point), whether or not
 * a frame was painted since.
 */
export async function escapeToClickable({ timeoutMs = 10000 } = {}) {
  const button = document.querySelector('[aria-label="Open command palette"]');
  if (!button) throw new Error("no palette button in the header");
  const r = button.getBoundingClientRect();
  const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
  const key = (target, key, ctrlKey = false) =>
    target.dispatchEvent(new KeyboardEvent("keydown", { key, code: key === "k" ? "KeyK" : key, ctrlKey, bubbles: true, cancelable: true }));
  const until = async (what, ok) => {
    const deadline = performance.now() + timeoutMs;
    while (!ok()) {
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      // Timers, not frames: hit testing needs no paint, and a stalled frame is not the overlay's doing.
      await new Promise((r) => setTimeout(r, 2));
    }
  };
  key(document.activeElement ?? document.body, "k", true);
  await until("the palette", () => document.activeElement?.id === "command-palette-input");
  await new Promise((r) => setTimeout(r, 300));
  const start = performance.now();
  key(document.activeElement, "Escape");
  await until("the header to take a click", () => button.contains(document.elementFromPoint(x, y)));
  return performance.now() - start;
}

/**
 * The ref picker labelled `label` of the range source (switched to first),
 * clicked with the mouse as a reader does:
 * `opens` times the time from the press on it to its list painted with an
 * option focused (Escape closes it again), then for each of `names` the time
 * from a click on that option (brought to the focus by typing it) to the
 * picker showing it with its list gone, painted; after each pick it waits
 * for the range's diff to land. Answers { opens, picks } in ms.
 */
export async function refPickerTimes(label, names, opens, { timeoutMs = 60000 } = {}) {
  const mouse = { bubbles: true, cancelable: true, pointerType: "mouse", pointerId: 1, isPrimary: true, button: 0 };
  const key = (target, k) => target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()))));
  const until = async (what, ok) => {
    const deadline = performance.now() + timeoutMs;
    for (let found = ok(); ; found = ok()) {
      if (found) return found;
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(2);
    }
  };
  const segment = document.querySelector('[aria-label="Diff source"] [data-value="range"]');
  if (segment.getAttribute("aria-checked") !== "true") segment.click();
  const trigger = await until(`the ${label} picker`, () => document.querySelector(`button[aria-label="${label}"]`));
  await until("the range's diff", () => document.querySelector('[data-testid="merge-base-line"]') && !document.querySelector("[data-stale]"));
  await sleep(1000);
  const focused = () => document.activeElement?.closest('[role="option"]');
  const open = async () => {
    await new Promise((r) => requestAnimationFrame(r));
    const start = performance.now();
    trigger.dispatchEvent(new PointerEvent("pointerdown", mouse));
    await until(`the ${label} list`, () => document.querySelector('[role="listbox"]') && focused());
    const ms = (await painted()) - start;
    // The press ends where it began, as a click's does.
    trigger.dispatchEvent(new PointerEvent("pointerup", mouse));
    return ms;
  };
  const shut = async () => {
    await until(`the ${label} list closed`, () => !document.querySelector('[role="listbox"]'));
    await sleep(300);
  };

  const times = { opens: [], picks: [] };
  for (let i = 0; i < opens; i++) {
    times.opens.push(await open());
    key(document.activeElement, "Escape");
    await shut();
  }
  for (const name of names) {
    await open();
    for (const k of name) key(document.activeElement, k);
    const option = await until(`${name} focused`, () => (focused()?.textContent.trim() === name ? focused() : null));
    await sleep(300);
    const start = performance.now();
    option.dispatchEvent(new PointerEvent("pointerdown", mouse));
    option.dispatchEvent(new PointerEvent("pointerup", mouse));
    await until(`${label} showing ${name}`, () => trigger.textContent.trim() === name && !document.querySelector('[role="listbox"]'));
    times.picks.push((await painted()) - start);
    await until(
      `the range to ${name}`,
      () => document.querySelector('[data-testid="merge-base-line"]')?.textContent.includes(name) && !document.querySelector("[data-stale]"),
    );
    await shut();
  }
  return times;
}
