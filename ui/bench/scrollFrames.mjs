// Frame figures of the diff scroller, shared by the Chromium and the window
// benchmarks. `measureFrames` runs in the page: it counts frame intervals
// while idle and then while scrolling the diff `step` px a frame.

export function measureFrames({ frames, step }) {
  const scroller = document.querySelector('[data-testid="diff-scroll"]');
  const run = (scroll) =>
    new Promise((resolve) => {
      const out = [];
      let last = null;
      const tick = (t) => {
        if (last !== null) out.push(t - last);
        last = t;
        if (scroll) scroller.scrollTop += step;
        if (out.length < frames) requestAnimationFrame(tick);
        else resolve(out);
      };
      requestAnimationFrame(tick);
    });
  return (async () => {
    scroller.scrollTop = 0;
    const idle = await run(false);
    const scrolling = await run(true);
    return { idle, scrolling, travelled: scroller.scrollTop, rows: scroller.querySelectorAll("[data-diff-row]").length };
  })();
}

export const percentile = (xs, p) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

/** One line of figures: idle and scrolling p50/p95 and their ratios. */
export function frameReport(label, { idle, scrolling }) {
  const f = (x) => x.toFixed(1);
  const [i50, i95, s50, s95] = [percentile(idle, 50), percentile(idle, 95), percentile(scrolling, 50), percentile(scrolling, 95)];
  return `${label}: idle p50 ${f(i50)} ms p95 ${f(i95)} ms; scrolling p50 ${f(s50)} ms (${(s50 / i50).toFixed(2)}x) p95 ${f(s95)} ms (${(s95 / i95).toFixed(2)}x), worst ${f(Math.max(...scrolling))} ms`;
}
