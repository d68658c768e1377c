// The real back end for a page outside the desktop shell: one tavro-cmd run
// answers the page's commands, one at a time, so each answer line belongs to
// the one call in flight. The framework's own commands (events, updater,
// dialogs) are answered here as a window without those would answer them.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

/** Starts `tavroCmd` with `env`; `call(cmd, argsJson)` answers { ok, value } or { ok: false, error }. */
export function startCmdBridge(tavroCmd, env) {
  const proc = spawn(tavroCmd, [], { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: proc.stdout });
  const waiting = [];
  lines.on("line", (line) => {
    if (line.startsWith("EVENT ")) return;
    const answer = waiting.shift();
    if (!answer) return;
    if (line.startsWith("OK ")) answer({ ok: true, json: line.slice(3) });
    else answer({ ok: false, error: line.replace(/^ERR /, "") });
  });
  let queue = Promise.resolve();
  let nextEvent = 1;
  const local = (cmd) => {
    if (cmd === "plugin:event|listen") return { ok: true, json: String(nextEvent++) };
    if (cmd.startsWith("plugin:")) return { ok: true, json: "null" };
    return null;
  };
  return {
    call(cmd, argsJson) {
      const answered = local(cmd);
      if (answered) return Promise.resolve(answered);
      const result = queue.then(
        () =>
          new Promise((resolve) => {
            waiting.push(resolve);
            proc.stdin.write(`${cmd} ${argsJson}\n`);
          }),
      );
      queue = result;
      return result;
    },
    close() {
      proc.stdin.end();
      return new Promise((resolve) => proc.once("exit", resolve));
    },
  };
}

/**
 * The page's side, run before its scripts: `window.__TAVRO_IPC__` over the
 * binding `bindingName`, answering the value or rejecting with the plain
 * error string, as the desktop shell's bridge does.
 */
export function pageBridge(bindingName) {
  const callbacks = new Map();
  let nextId = 1;
  window.__TAVRO_IPC__ = {
    invoke: (cmd, args = {}) => window[bindingName](cmd, JSON.stringify(args)).then((a) => (a.ok ? JSON.parse(a.json) : Promise.reject(a.error))),
    addCallback(fn, once = false) {
      const id = nextId++;
      callbacks.set(id, { fn, once });
      return id;
    },
    dropCallback: (id) => callbacks.delete(id),
    runCallback(id, payload) {
      const entry = callbacks.get(id);
      if (entry?.once) callbacks.delete(id);
      entry?.fn(payload);
    },
  };
}

/**
 * A fresh page of `browser` at `url` for a reader who finished onboarding;
 * with `bridge` (startCmdBridge's), tavro-cmd stands in for the fake back
 * end. { page, app }: `app.run(fn, ...args)` runs a function in the page and
 * fails once the page has thrown, since a broken page has measured nothing.
 */
export async function openBridgedPage(browser, url, bridge = null) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (err) => errors.push(err));
  await page.addInitScript(() => {
    localStorage.clear();
    localStorage.setItem("tavro:settings:v1", JSON.stringify({ onboardingComplete: true }));
  });
  if (bridge) {
    await page.exposeFunction("__tavroBenchInvoke", (cmd, args) => bridge.call(cmd, args));
    await page.addInitScript(pageBridge, "__tavroBenchInvoke");
  }
  await page.goto(url);
  const app = {
    run: async (fn, ...args) => {
      const value = await page.evaluate(([source, list]) => (0, eval)(`(${source})`)(...list), [fn.toString(), args]);
      if (errors.length) throw new Error(`page error while measuring: ${errors[0].message}`);
      return value;
    },
  };
  return { page, app };
}
