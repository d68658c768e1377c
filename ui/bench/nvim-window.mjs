// The Neovim import of onboarding's theme step in the real window: how long
// the page waits on its shell while the colorschemes are listed and one is
// imported (the Neovim commands run on the shell's event loop), beside the
// same `nvim` command lines run directly. With a fake `nvim` that answers at
// once, and with the machine's own Neovim when there is one (Debian's 0.7
// lists its schemes but cannot dump highlights, so its import fails, as it
// should, after running Neovim just the same).
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/nvim-window.mjs
import { execFileSync, spawnSync } from "node:child_process";
import { fakeTools } from "../test/window/support/fakeTools.mjs";
import { startJourney } from "../test/window/support/journey.mjs";

// No name the prefix of another: the fake matches its argument by pattern.
const SCHEMES = Array.from({ length: 24 }, (_, i) => `scheme${String(i).padStart(2, "0")}`);
const LIST = ["--headless", "+lua io.write(table.concat(vim.fn.getcompletion('', 'color'), '\\n'))", "+qa!"];
const importArgs = (name) => [
  "--headless",
  `+colorscheme ${name}`,
  "+lua io.write(vim.json.encode({hl=vim.api.nvim_get_hl(0,{}), bg=vim.o.background, colors_name=vim.g.colors_name}))",
  "+qa!",
];
const ms = (x) => `${x.toFixed(0)} ms`;

/** Wall time of running `nvim` with `args` directly, under `env`. */
function direct(args, env) {
  const t = performance.now();
  spawnSync("nvim", args, { env: { ...process.env, ...env }, stdio: "ignore", timeout: 10000 });
  return performance.now() - t;
}

// In the page: pings the shell with a call it answers at once on its event
// loop (every call and every input event passes through that loop), until
// stop() answers the longest wait. Frames are not counted: without a
// compositor under Xvfb, WebKit may not run them at all.
const START_PROBE = () => {
  const probe = { stop: false, ping: 0 };
  window.__probe = probe;
  (async () => {
    while (!probe.stop) {
      const t = performance.now();
      await window.__TAVRO_IPC__.invoke("plugin:event|unlisten", { event: "tavro-bench-probe", eventId: 0 }).catch(() => {});
      probe.ping = Math.max(probe.ping, performance.now() - t);
      await new Promise((r) => setTimeout(r, 10));
    }
  })();
  return true;
};
const STOP_PROBE = () => {
  window.__probe.stop = true;
  return window.__probe.ping;
};

async function run(label, env, pick, expectPreview, directEnv = env) {
  const j = await startJourney({ settings: null, env });
  try {
    const until = (what, script) => j.driver.waitFor(() => j.driver.execute(script), what);
    await until("the brand step", "return !!document.querySelector('[data-step=\"brand\"] button')");
    await j.keys("\uE007");
    await until("the theme step", "return !!document.querySelector('[data-testid=\"nvim-tile\"]')");
    await j.run(START_PROBE);
    let t = performance.now();
    await j.click('[data-testid="nvim-tile"]');
    await until("the colorschemes", "return document.querySelectorAll('[aria-label=\"Colorschemes\"] button').length > 0");
    const listed = performance.now() - t;
    t = performance.now();
    await j.click(`[aria-label="Colorschemes"] button:nth-child(${pick + 1})`);
    await until("the import's answer", 'return !!document.querySelector(\'[data-testid="nvim-preview"], [data-testid="nvim-import-error"]\')');
    const imported = performance.now() - t;
    const outcome = await j.driver.execute("return document.querySelector('[data-testid=\"nvim-import-error\"]')?.textContent ?? 'a preview'");
    const worst = await j.run(STOP_PROBE);
    const name = await j.driver.execute(`return document.querySelectorAll('[aria-label="Colorschemes"] button')[${pick}].textContent`);
    const listDirect = direct(LIST, directEnv);
    const importDirect = direct(importArgs(name), directEnv);
    console.log(`${label}:`);
    console.log(
      `  list as the page sees it ${ms(listed)}, import ${ms(imported)} (clicks and drawing included), giving ${outcome}${expectPreview && outcome !== "a preview" ? " (expected a preview)" : ""}`,
    );
    console.log(`  longest wait of the page on its shell during both (the time it is unresponsive): ${ms(worst)}`);
    console.log(`  the same nvim command lines run directly: list ${ms(listDirect)}, import ${ms(importDirect)}   <- comparison`);
  } finally {
    await j.close();
  }
}

const tools = fakeTools({ tools: ["nvim"], schemes: SCHEMES });
try {
  await run("fake nvim (24 schemes)", tools.env, 3, true);
} finally {
  tools.remove();
}
if (spawnSync("sh", ["-c", "command -v nvim"]).status === 0) {
  const version = execFileSync("nvim", ["--version"], { encoding: "utf8" }).split("\n")[0];
  const dir = execFileSync("mktemp", ["-d"], { encoding: "utf8" }).trim();
  // No user configuration: the app's HOME is the journey's own; the direct runs get an empty one.
  const bare = { HOME: dir, XDG_CONFIG_HOME: `${dir}/config`, XDG_DATA_HOME: `${dir}/data`, XDG_STATE_HOME: `${dir}/state`, XDG_CACHE_HOME: `${dir}/cache` };
  await run(`the machine's ${version}`, {}, 0, !version.includes("v0.7"), bare);
  execFileSync("rm", ["-rf", dir]);
}
