// Shared by the palette benchmarks in Chromium and in the window: the page
// side that times each key press in the palette's input to the list painted,
// and the report.
const percentile = (xs, p) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

export const FILE_COUNT = 5000;
/** Typed one key at a time; the first keys match nearly every file. */
export const QUERY = "module_421";

/**
 * Runs in the page: from each key press reaching the palette's input to the
 * first frame drawn after the list changed (a task queued from the next
 * animation frame runs once that frame is painted). The clock starts in the
 * first key listener, not at the event's time stamp: synthetic key events
 * (CDP, WebDriver) carry time stamps from other clocks.
 */
export function installPaletteProbe() {
  window.__paletteTimes = [];
  // Beside each: the time to the list's change, which is the script's share (React and the filter).
  window.__paletteScript = [];
  window.addEventListener(
    "keydown",
    (event) => {
      const list = document.querySelector("[cmdk-list]");
      if (!list || event.key.length !== 1) return;
      const pressed = performance.now();
      const observer = new MutationObserver(() => {
        observer.disconnect();
        window.__paletteScript.push(performance.now() - pressed);
        requestAnimationFrame(() => setTimeout(() => window.__paletteTimes.push(performance.now() - pressed), 0));
      });
      observer.observe(list, { subtree: true, childList: true, attributes: true });
    },
    true,
  );
}

/** The median of the script's share, printed beside the report. */
export function scriptReport(times) {
  return times?.length ? `; the list changed after a median ${percentile(times, 50).toFixed(1)} ms (script)` : "";
}

export function paletteReport(where, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const within = sorted.filter((t) => t <= 1000 / 60).length;
  return `palette filtering, ${FILE_COUNT.toLocaleString("en")} files, ${where}: key press to list painted median ${percentile(sorted, 50).toFixed(1)} ms, p95 ${percentile(sorted, 95).toFixed(1)} ms, worst ${sorted[sorted.length - 1].toFixed(1)} ms; ${within} of ${sorted.length} presses within one 60 Hz frame; target median at most 33 ms: ${percentile(sorted, 50) <= 33 ? "met" : "NOT met"}`;
}
