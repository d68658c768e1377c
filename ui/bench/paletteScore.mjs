// paletteScore against cmdk's default filter over the same 5,000 file items
// and commands, for each prefix of a search: the filtering work of one key.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import { join } from "node:path";
import { FILE_COUNT, QUERY } from "./paletteProbe.mjs";

const RUNS = Number(process.env.TAVRO_BENCH_RUNS || 7);
const out = mkdtempSync(join(os.tmpdir(), "tavro-palette-score-"));
try {
  const file = join(out, "paletteScore.mjs");
  execFileSync("npx", ["rolldown", "src/review/paletteScore.ts", "--format", "esm", "--file", file, "--log-level", "silent"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  const { paletteScore, fileItemValue } = await import(file);
  const { defaultFilter } = await import("cmdk");

  const values = [
    "toggle unified view",
    "toggle split view",
    "review working tree",
    "review a commit",
    "review a range",
    "review a branch",
    "switch repository",
    "q quit close repository",
    ...Array.from({ length: FILE_COUNT }, (_, i) => {
      const n = String(i).padStart(4, "0");
      return fileItemValue(`gen/pkg-${String(i % 97).padStart(2, "0")}/part-${n}/module_${n}.ts`);
    }),
  ];
  const searches = Array.from(QUERY, (_, i) => QUERY.slice(0, i + 1));
  const time = (score) => {
    let sink = 0;
    const start = performance.now();
    for (const search of searches) for (const v of values) sink += score(v, search);
    return [(performance.now() - start) / searches.length, sink];
  };
  const ours = [];
  const cmdk = [];
  for (let run = 0; run < RUNS; run++) {
    ours.push(time(paletteScore)[0]);
    cmdk.push(time(defaultFilter)[0]);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const ratio = median(ours) / median(cmdk);
  console.log(
    `paletteScore over ${values.length.toLocaleString("en")} items: median ${median(ours).toFixed(2)} ms a key, cmdk's default filter ${median(cmdk).toFixed(2)} ms; ratio ${ratio.toFixed(2)}x (target at most 1.3x: ${ratio <= 1.3 ? "met" : "missed"}) (load ${os.loadavg()[0].toFixed(2)})`,
  );
} finally {
  rmSync(out, { recursive: true, force: true });
}
