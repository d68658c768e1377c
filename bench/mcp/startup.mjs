// Start-up time of a command: spawns it RUNS times in turn with the others
// and prints the median and the fastest wall time of each, in microseconds.
//   node startup.mjs RUNS 'NAME=COMMAND ARGS...' ...
import { spawnSync } from 'node:child_process';

const [runs, ...specs] = process.argv.slice(2);
const commands = specs.map((s) => {
  const [name, line] = s.split(/=(.*)/s);
  return { name, argv: line.split(' '), times: [] };
});
for (let i = 0; i < Number(runs); i++) {
  for (const c of commands) {
    const start = process.hrtime.bigint();
    const r = spawnSync(c.argv[0], c.argv.slice(1), { stdio: ['ignore', 'pipe', 'ignore'] });
    c.times.push(Number(process.hrtime.bigint() - start) / 1000);
    if (r.status !== 0) throw new Error(`${c.name} exited ${r.status}`);
  }
}
for (const c of commands) {
  c.times.sort((a, b) => a - b);
  const median = c.times[Math.floor(c.times.length / 2)];
  console.log(JSON.stringify({ name: c.name, median_us: Math.round(median), min_us: Math.round(c.times[0]) }));
}
