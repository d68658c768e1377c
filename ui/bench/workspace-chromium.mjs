// The commit list in headless Chromium against the fake back end serving
// 5,000 commits: scrolled to the end of history, page by page. Beside the
// Long Tasks figure (wall time, which on a busy machine includes waiting for
// a core) a trace gives each task's time on the main thread's own clock.
//   node bench/workspace-chromium.mjs
import { chromiumMissing } from "../test/browser/support/chromium.mjs";
import { openFakeReview } from "../test/browser/support/fakeReview.mjs";
import { loadLine } from "./diffview-run.mjs";
import { HISTORY } from "./diff-repos.mjs";
import { Report, TARGETS, commitListToEnd } from "./workspace-run.mjs";

/** Runs `thunk` under a trace; answers the longest top-level task of the page's main thread, in thread time. */
async function longestTaskCpu(page, thunk) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { categories: "toplevel,__metadata", transferMode: "ReportEvents" });
  const result = await thunk();
  await cdp.send("Tracing.end");
  await complete;
  await cdp.detach();
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const tasks = events.filter((e) => e.ph === "X" && e.name === "ThreadControllerImpl::RunTask" && e.pid === main?.pid && e.tid === main?.tid);
  return { result, cpu: tasks.length ? Math.max(...tasks.map((e) => (e.tdur ?? 0) / 1000)) : null };
}

const missing = chromiumMissing();
if (missing) {
  console.error(missing);
  process.exit(1);
}
const { page, app, errors, close } = await openFakeReview({ commits: HISTORY.commits });
try {
  const run = async (fn, ...args) => {
    const value = await app.run(fn, ...args);
    if (errors.length) throw new Error(`page error while measuring: ${errors[0]}`);
    return value;
  };
  console.log(`Chromium: ${loadLine()}`);
  const report = new Report("Chromium");
  const subject = "fake back end, 5,000 commits";
  let cpu = null;
  await commitListToEnd({ run }, report, subject, HISTORY.commits, async (scroll) => {
    const traced = await longestTaskCpu(page, scroll);
    cpu = traced.cpu;
    return traced.result;
  });
  report.figure(subject, "longest main-thread task while paging, in main-thread CPU time (trace)", [cpu], { atMost: TARGETS.longTask });
  console.log(`Chromium: ${loadLine()}`);
} finally {
  await close();
}
