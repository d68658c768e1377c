// A large diff answer's way into the page, in the real window under Xvfb:
// from the moment the back end hands the working-tree diff's answer to the
// web view (a timestamp it logs in automation mode) to the first painted code
// rows of the diff, on a generated repository whose answer is about 25 MB.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench_diff_handover.mjs BUILD_DIR
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import { dirname, join } from 'node:path';
import { startJourney } from '../ui/test/window/support/journey.mjs';

const buildDir = process.argv[2];
if (!buildDir) throw new Error('usage: TAVRO_BUILD_DIR=BUILD_DIR node bench_diff_handover.mjs BUILD_DIR');
const runs = Number(process.env.TAVRO_BENCH_RUNS || 5);
const FILES = 400;
const LINES = 380;

// Code-like lines with quotes and backslashes, which JSON escapes, and now
// and then a comment beyond ASCII, as real code has.
const line = (f, n) =>
  n % 50 === 0
    ? `// Größe ${n} — geprüft für ${f} ✓`
    : `export const entry_${f}_${n} = { label: "row \\"${n}\\" of ${f}", path: "C:\\\\src\\\\f${f}.ts", weight: ${(f * 31 + n * 17) % 9973} };`;

/** A repository with FILES added files staged over one commit; kept between runs. */
function handoverRepo() {
  const dir = join(buildDir, 'bench-repos', 'handover');
  const stamp = `${FILES}x${LINES}:${line}`;
  const marker = join(dir, '.git', 'tavro-bench-stamp');
  if (existsSync(marker) && readFileSync(marker, 'utf8') === stamp) return dir;
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const env = { ...process.env, HOME: dir, GIT_CONFIG_GLOBAL: '/dev/null', GIT_CONFIG_NOSYSTEM: '1',
                GIT_AUTHOR_NAME: 'Bench', GIT_AUTHOR_EMAIL: 'bench@example.com',
                GIT_COMMITTER_NAME: 'Bench', GIT_COMMITTER_EMAIL: 'bench@example.com' };
  const git = (...args) => execFileSync('git', ['-C', dir, ...args], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  git('init', '-q', '-b', 'main');
  writeFileSync(join(dir, 'README.md'), '# hand-over bench\n');
  git('add', '-A');
  git('commit', '-q', '-m', 'base');
  for (let f = 0; f < FILES; f++) {
    const path = join(dir, 'src', `mod${String(f % 20).padStart(2, '0')}`, `file${String(f).padStart(4, '0')}.ts`);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, Array.from({ length: LINES }, (_, n) => line(f, n)).join('\n') + '\n');
  }
  git('add', '-A');
  writeFileSync(marker, stamp);
  return dir;
}

// In the page: resolves with the wall-clock times of the largest answer's
// arrival in the page and of its envelope parsed (read off the bridge's
// answer events), and of the first frame painted after code rows appear.
function firstRows() {
  const wall = () => performance.timeOrigin + performance.now();
  const answer = { size: 0, arrived: null, parsed: null };
  const add = document.addEventListener;
  document.addEventListener = function (type, listener, options) {
    if (!String(type).startsWith('tavro:ipc-response:')) return add.call(this, type, listener, options);
    return add.call(this, type, (event) => {
      const arrived = wall();
      listener(event);
      if (String(event.detail).length > answer.size) Object.assign(answer, { size: String(event.detail).length, arrived, parsed: wall() });
    }, options);
  };
  return new Promise((resolve) => {
    const painted = () => requestAnimationFrame(() => setTimeout(() => resolve({ ...answer, rows: wall() })));
    const found = () => document.querySelector('[data-code-line]');
    const observer = new MutationObserver(() => {
      if (!found()) return;
      observer.disconnect();
      painted();
    });
    observer.observe(document.body, { subtree: true, childList: true });
  });
}

const repo = handoverRepo();
const times = [];
const parts = [];
const fromClick = [];
let size = 0;
for (let run = 0; run < runs; run++) {
  const logDir = mkdtempSync(join(os.tmpdir(), 'tavro-answers-'));
  const log = join(logDir, 'answers.log');
  const j = await startJourney({ recent: [repo], env: { TAVRO_TEST_ANSWER_LOG: log } });
  try {
    await j.driver.cmd('POST', '/timeouts', { script: 300000 });
    // The observer is in place before the click that opens the repository.
    await j.driver.execute(`window.__rowsAt = (${firstRows})(); return true;`);
    // The whole way, from the click: the same for builds that log the answer at different points of it.
    const clicked = Date.now();
    await j.openRecent(repo.split('/').pop());
    const shown = await j.driver.executeAsync('const done = arguments[0]; window.__rowsAt.then(done);');
    // The largest answer is the diff; each line is "BYTES EPOCH-MS".
    const answers = readFileSync(log, 'utf8').trim().split('\n').map((l) => l.split(' ').map(Number));
    const [bytes, left] = answers.reduce((a, b) => (b[0] > a[0] ? b : a));
    size = bytes;
    times.push(shown.rows - left);
    fromClick.push(shown.rows - clicked);
    parts.push(shown.arrived === null ? [NaN, NaN, NaN] : [shown.arrived - left, shown.parsed - shown.arrived, shown.rows - shown.parsed]);
  } finally {
    await j.close();
    rmSync(logDir, { recursive: true, force: true });
  }
}
const sorted = [...times].sort((a, b) => a - b);
const p50 = sorted[Math.floor(sorted.length / 2)];
console.log(`window: ${(size / 1e6).toFixed(1)} MB diff answer, leaving the back end to the first painted rows: ` +
  `p50 ${p50.toFixed(0)} ms (runs ${times.map((t) => t.toFixed(0)).join(', ')}; load ${os.loadavg()[0].toFixed(2)}); ` +
  `target at most 1000 ms: ${p50 <= 1000 ? 'met' : 'NOT met'}`);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`window: click on the recent repository to the first painted rows of that diff: p50 ${median(fromClick).toFixed(0)} ms (runs ${fromClick.map((t) => t.toFixed(0)).join(', ')})`);
const part = (i) => median(parts.map((p) => p[i])).toFixed(0);
// The parts read the bridge's answer events; a build without them has none.
if (parts.every((p) => p.every(Number.isFinite) && p[0] >= 0)) console.log(`window: of which, p50: to the page ${part(0)} ms, parsing there ${part(1)} ms, parsed to first painted rows ${part(2)} ms`);
