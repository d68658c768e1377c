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
