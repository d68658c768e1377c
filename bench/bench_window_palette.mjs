// Palette filtering in the real window under Xvfb, on a repository of
// 5,000 changed files made with git: each key press of a search, typed
// through WebDriver, to the list painted.
import os from 'node:os';
import { Keys, makeRepo, startJourney } from '../ui/test/window/support/journey.mjs';
import { FILE_COUNT, QUERY, installPaletteProbe, paletteReport, scriptReport } from '../ui/bench/paletteProbe.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS || 5);
const path = (i) => {
  const n = String(i).padStart(4, '0');
  return `gen/pkg-${String(i % 97).padStart(2, '0')}/part-${n}/module_${n}.ts`;
};
const files = (text) => Object.fromEntries(Array.from({ length: FILE_COUNT }, (_, i) => [path(i), `export const v${i} = ${text};\n`]));
const repo = makeRepo(files('0'), files('1'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let j;
try {
  j = await startJourney({ recent: [repo.dir] });
  const d = j.driver;
  await j.openRecent(repo.name);
  await d.waitFor(() => d.execute('return !!document.querySelector(\'[data-testid="file-tree"] [data-path]\')'), 'the file tree', 180000);
  await sleep(2000);
  await d.execute(`(${installPaletteProbe})()`);
  for (let run = 0; run < runs; run++) {
    await j.chord(Keys.Control, 'k');
    await d.waitFor(() => d.execute("return document.activeElement?.id === 'command-palette-input'"), 'the palette', 60000);
    await sleep(300);
    for (const key of QUERY) {
      await j.keys(key);
      await sleep(120);
    }
    await j.keys(Keys.Escape);
    await d.waitFor(() => d.execute("return !document.querySelector('[cmdk-root]')"), 'the palette closed', 60000);
  }
  const times = await d.execute('return window.__paletteTimes');
  const script = await d.execute('return window.__paletteScript');
  console.log(paletteReport('window', times) + scriptReport(script) + ` (load ${os.loadavg()[0].toFixed(2)})`);
} finally {
  await j?.close();
  repo.remove();
}
