// Scrolling the diff view in the real window under Xvfb: frame intervals
// while idle and while scrolling a 5,000-line lockfile 40 px a frame, in
// unified and in split view.
import { rmSync } from 'node:fs';
import { launchApp } from '../ui/test/window/support/webdriver.mjs';
import { changeRepo } from '../ui/test/window/changeRepo.mjs';
import { frameReport, measureFrames } from '../ui/bench/scrollFrames.mjs';

const app = process.argv[2];
const runs = Number(process.env.TAVRO_BENCH_RUNS || 3);
const repo = changeRepo().dir;
const results = { unified: { idle: [], scrolling: [] }, split: { idle: [], scrolling: [] } };
try {
  for (let i = 0; i < runs; i++) {
    // The renderer users run (launchApp turns it off by default).
    const t = await launchApp({ app, env: { TAVRO_TEST_DIALOG_OPEN: repo, WEBKIT_DISABLE_DMABUF_RENDERER: '0' } });
    const d = t.driver;
    try {
      // Measuring 480 frames on a busy machine outlasts WebDriver's 30 s default.
      await d.cmd('POST', '/timeouts', { script: 180000 });
      await d.waitFor(() => d.execute("return !!document.querySelector('main button')"), 'the home screen');
      await d.execute("[...document.querySelectorAll('main button')].find((b) => b.textContent.includes('Open repository')).click()");
      await d.waitFor(() => d.execute(`return !!document.querySelector('[data-path="ui/package-lock.json"]')`), 'the lockfile');
      await d.execute(`document.querySelector('[data-path="ui/package-lock.json"]').click()`);
      await d.waitFor(() => d.execute(`const b = document.querySelector('[data-testid="large-file-banner"] button'); b?.click(); return !!b`), 'the banner');
      for (const mode of ['unified', 'split']) {
        await d.execute(`document.querySelector('[aria-label="View"] button:nth-child(${mode === 'unified' ? 1 : 2})').click()`);
        await d.waitFor(() => d.execute(`return !!document.querySelector('[data-mode="${mode}"] [data-diff-row]')`), `${mode} rows`);
        await new Promise((r) => setTimeout(r, 2000));
        const measured = await d.executeAsync(`const done = arguments[arguments.length - 1]; (${measureFrames})(arguments[0]).then(done, (e) => done({ error: String(e) }));`, [{ frames: 240, step: 40 }]);
        if (measured.error) throw new Error(measured.error);
        results[mode].idle.push(...measured.idle);
        results[mode].scrolling.push(...measured.scrolling);
      }
    } finally {
      await t.close();
    }
  }
} finally {
  rmSync(repo, { recursive: true, force: true });
}
for (const mode of ['unified', 'split']) console.log(frameReport(`window, ${mode}, 5,000-line lockfile 40 px a frame`, results[mode]) + ' (target p50 within 1.1x, p95 within 1.3x of idle)');
