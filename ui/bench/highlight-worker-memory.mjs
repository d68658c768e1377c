// What the highlighter's worker holds, step by step, in the real window: on
// the recent list, a worker of the built front end is started and sent the
// highlighter's own requests (start, theme, grammar, then a file's text to
// tokenize, several times), and ended. After each step the web process's
// growth over the recent list is printed once it has rested.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/highlight-worker-memory.mjs BUILD_DIR [FILE]
// FILE is a TypeScript file to tokenize (default: the 2,000-file diff's 3,000-line file).
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { startJourney } from "../test/window/support/journey.mjs";
import { descendants } from "../test/window/support/webdriver.mjs";
import { benchRepos, BIG } from "./diff-repos.mjs";
import { loadLine } from "./diffview-run.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR highlight-worker-memory.mjs BUILD_DIR [FILE]");
const file = process.argv[3] ?? join((await benchRepos(buildDir)).big, BIG.longFile);
const text = readFileSync(file, "utf8");
const assets = new URL("../dist/assets/", import.meta.url);
const workerAsset = readdirSync(assets).find((f) => f.startsWith("highlight.worker") && f.endsWith(".js"));
if (!workerAsset) throw new Error("no highlighter worker in ui/dist/assets: build the front end first");
const REST_MS = 4000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts the worker once, sends `request` and waits for its last answer. */
async function send(asset, request) {
  window.__benchWorker ??= new Worker(`/assets/${asset}`, { type: "module" });
  const worker = window.__benchWorker;
  const answer = await new Promise((resolve) => {
    worker.onmessage = (event) => event.data.type !== "chunk" && resolve(event.data);
    worker.postMessage(request);
  });
  return answer.type;
}

console.log(loadLine());
const j = await startJourney({});
try {
  await j.driver.cmd("POST", "/timeouts", { script: 300000 });
  const webPid = descendants(j.driverPid).find((p) => p.name === "WebKitWebProces").pid;
  const resident = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${webPid}/status`, "utf8"))[1]) / 1024;
  await sleep(REST_MS);
  const base = resident();
  console.log(`web process at the recent list: ${base.toFixed(0)} MiB; tokenizing ${file} (${text.split("\n").length} lines)`);
  const steps = [
    ["started", { type: "init" }],
    ["theme loaded", { type: "loadTheme", name: "tokyo-night" }],
    ["grammar loaded", { type: "loadLang", key: "ts" }],
    ...[1, 2, 3, 4].map((n) => [`tokenized (${n})`, { type: "tokenize", theme: "tokyo-night", grammar: "typescript", text }]),
  ];
  for (const [id, [what, request]] of steps.entries()) {
    const answer = await j.run(send, workerAsset, { ...request, id: id + 1 });
    await sleep(REST_MS);
    console.log(`${what}: ${answer}, growth ${(resident() - base).toFixed(0)} MiB`);
  }
  await j.run(() => window.__benchWorker.terminate());
  await sleep(REST_MS);
  console.log(`worker ended: growth ${(resident() - base).toFixed(0)} MiB`);
} finally {
  await j.close();
}
console.log(loadLine());
