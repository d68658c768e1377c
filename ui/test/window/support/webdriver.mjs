// A small WebDriver client for the window tests: a virtual X display, the
// WebKitWebDriver server and a session that starts tavro_app --automation.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display itself and writes its number to fd 3. Without
// -noreset it resets whenever its last client leaves, and a client that
// connects during the reset is turned away: a display shared by short-lived
// probes (xwininfo, xwd) and the app would now and then fail the app's start.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    let out = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 10000);
    proc.stdio[3].on("data", (d) => {
      out += d;
      if (out.includes("\n")) {
        clearTimeout(timer);
        resolve({ display: ":" + out.trim(), stop: () => proc.kill("SIGTERM") });
      }
    });
    proc.on("exit", (code) => reject(new Error("Xvfb exited with " + code)));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The processes below `pid` (children, theirs, and so on) as [{ pid, name }], from /proc.
export function descendants(pid) {
  const procs = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      procs.push({ pid: Number(entry), ppid: Number(stat.slice(close + 2).split(" ")[1]), name: stat.slice(stat.indexOf("(") + 1, close) });
    } catch (_) {}
  }
  const below = new Set([pid]);
  const out = [];
  // Parents are listed before their children only by chance, so repeat until nothing is added.
  for (let grew = true; grew;) {
    grew = false;
    for (const p of procs) {
      if (below.has(p.ppid) && !below.has(p.pid)) {
        below.add(p.pid);
        out.push({ pid: p.pid, name: p.name });
        grew = true;
      }
    }
  }
  return out;
}

export class Driver {
  constructor(base) {
    this.base = base;
    this.session = null;
  }

  // `timeoutMs` bounds a step that may otherwise wait forever, such as a
  // session whose browser never connects.
  async request(method, url, body, { timeoutMs } = {}) {
    const res = await fetch(this.base + url, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: timeoutMs ? AbortSignal.timeout(timeoutMs) : undefined,
    });
    const json = await res.json();
    if (!res.ok) {
      const err = new Error(`${method} ${url}: ${json.value && json.value.message}`);
      err.value = json.value;
      throw err;
    }
    return json.value;
  }

  cmd(method, url, body) {
    return this.request(method, `/session/${this.session}${url}`, body);
  }

  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  executeAsync(script, args = []) {
    return this.cmd("POST", "/execute/async", { script, args });
  }

  // Calls __TAVRO_IPC__.invoke in the page and reports how it settled.
  invoke(cmd, args) {
    return this.executeAsync(
      `const [cmd, args, done] = arguments;
       window.__TAVRO_IPC__.invoke(cmd, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, isString: typeof error === 'string' }));`,
      [cmd, args],
    );
  }

  async waitFor(fn, what, timeoutMs = 15000) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      try {
        last = await fn();
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}: ${last && last.message ? last.message : JSON.stringify(last)}`);
  }
}

// Starts display (unless one is given), driver and the app. `env` is added
// to the app's environment.
export async function launchApp({ app, env = {}, args = [], xvfb: shared, home: givenHome }) {
  const xvfb = shared || (await startXvfb());
  const port = await freePort();
  const home = givenHome || mkdtempSync(path.join(os.tmpdir(), "tavro-window-"));
  const driverEnv = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    ...env,
  };
  // The app inherits the driver's output, so a start that fails shows its reason here.
  const driverProc = spawn("WebKitWebDriver", [`--port=${port}`], { env: driverEnv, stdio: ["ignore", "pipe", "pipe"] });
  let driverLog = "";
  driverProc.stdout.on("data", (d) => (driverLog += d));
  driverProc.stderr.on("data", (d) => (driverLog += d));
  const driver = new Driver(`http://127.0.0.1:${port}`);
  let started;
  try {
    await driver.waitFor(async () => (await driver.request("GET", "/status")).ready, "WebKitWebDriver");
    started = Date.now();
    const caps = await driver.request(
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary: app, args: ["--automation", ...args] } },
        },
      },
      { timeoutMs: 60000 },
    );
    driver.session = caps.sessionId;
  } catch (err) {
    // Leave no driver or display behind when the app never comes up.
    driverProc.kill("SIGTERM");
    if (!shared) xvfb.stop();
    throw new Error(`${err.message}\n${driverLog}`);
  }
  return {
    driver,
    home,
    started,
    // The driver starts the app, which starts WebKit's processes: its descendants.
    driverPid: driverProc.pid,
    display: xvfb.display,
    log: () => driverLog,
    async close() {
      const procs = descendants(driverProc.pid);
      try {
        await driver.request("DELETE", `/session/${driver.session}`);
      } catch (_) {}
      driverProc.kill("SIGTERM");
      // The app and WebKit's processes write their caches into HOME as they
      // exit; the caller may remove it once they are gone.
      const end = Date.now() + 10000;
      while (procs.some((p) => existsSync(`/proc/${p.pid}`)) && Date.now() < end) await sleep(50);
      if (!shared) xvfb.stop();
    },
  };
}
