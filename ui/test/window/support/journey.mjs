// UI journeys in the real window: tavro_app --automation under Xvfb, driven
// through WebKitWebDriver, with a HOME and XDG folders of the test's own.
//
//   import { describe, it, before, after } from "node:test";
//   import { Keys, makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
//
//   describe("my journey", { skip: windowMissing() ?? false }, () => {
//     let j, repo;
//     before(async () => {
//       repo = makeRepo({ "a.cpp": "int a;\n" }, { "a.cpp": "int b;\n" }); // committed, then uncommitted
//       j = await startJourney({ recent: [repo.dir] }); // written to recent-repos.json
//     });
//     after(async () => { await j?.close(); repo?.remove(); });
//     it("shows the change", async () => {
//       await j.openRecent(repo.name);           // clicks it in the recent list
//       await j.pickFile("a.cpp");                // clicks it in the file list
//       await j.waitForRows();                    // code rows are drawn
//       const lines = await j.codeLines();        // [[{ text, color }]] per row
//       await j.keys("j", "j", Keys.Enter);       // keyboard, as a user types
//       await j.chord(Keys.Control, "k");         // keys held together
//       await j.screenshot("my-journey");         // PNG in $TAVRO_BUILD_DIR/window-journeys/
//     });
//   });
//
// `j.run(fn, ...args)` runs a plain function in the page, as the engine
// adapters of ui/test/journeys do. `j.driver` is the raw WebDriver client
// (execute, executeAsync, invoke, cmd, waitFor). When `startJourney` resolves
// the page has loaded but nothing is open yet; the highlighter worker may be
// starting (the page starts it once idle), so a script that must see what the
// page asks it wraps `Worker.prototype`, through `j.driver.execute`.
// Journeys are ui/test/window/*.test.mjs, which `npm test` (and so `make test`)
// runs; one alone: `cd ui && node --test test/window/my.test.mjs`. The app is
// $TAVRO_BUILD_DIR/bin/tavro_app (default build/release), which `make
// build-release` builds; `make test-node` sets TAVRO_BUILD_DIR. Journeys skip
// only when Xvfb or WebKitWebDriver is not installed; a missing build fails.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchApp } from "./webdriver.mjs";

const repoTop = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "..");
export const buildDir = process.env.TAVRO_BUILD_DIR || join(repoTop, "build", "release");
export const appPath = join(buildDir, "bin", "tavro_app");
const PAGE = "tavro://localhost/index.html";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** WebDriver's codes for keys that are not characters. */
export const Keys = {
  Enter: "\uE007",
  Escape: "\uE00C",
  Tab: "\uE004",
  Up: "\uE013",
  Down: "\uE015",
  Left: "\uE012",
  Right: "\uE014",
  Home: "\uE011",
  End: "\uE010",
  Shift: "\uE008",
  Control: "\uE009",
  Alt: "\uE00A",
  Meta: "\uE03D",
};

const onPath = (name) => spawnSync("sh", ["-c", 'command -v "$1"', "sh", name]).status === 0;

/** Why journeys cannot run here (no display server or driver), or null. */
export function windowMissing() {
  for (const [tool, pkg] of [
    ["Xvfb", "xvfb"],
    ["WebKitWebDriver", "webkit2gtk-driver"],
  ]) {
    if (!onPath(tool)) return `window journeys need ${tool} (apt-get install ${pkg})`;
  }
  return null;
}

const gitEnv = (home) => ({
  ...process.env,
  GIT_AUTHOR_NAME: "T",
  GIT_AUTHOR_EMAIL: "t@example.com",
  GIT_COMMITTER_NAME: "T",
  GIT_COMMITTER_EMAIL: "t@example.com",
  GIT_CONFIG_NOSYSTEM: "1",
  HOME: home,
});

function writeFiles(dir, files) {
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, name)), { recursive: true });
    writeFileSync(join(dir, name), text);
  }
}

/**
 * A real repository: `committed` files in one commit on `main`, then
 * `changed` files written over them uncommitted. { dir, name, git(...args), remove() }.
 */
export function makeRepo(committed, changed = {}) {
  const dir = mkdtempSync(join(tmpdir(), "tavro-journey-repo-"));
  const git = (...args) => execFileSync("git", ["-C", dir, ...args], { env: gitEnv(dir), encoding: "utf8" });
  git("init", "-q", "-b", "main");
  writeFiles(dir, committed);
  git("add", ".");
  git("commit", "-q", "-m", "first");
  writeFiles(dir, changed);
  return { dir, name: basename(dir), git, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Settings of a reader who finished onboarding, so journeys start on the welcome screen. */
export const ONBOARDED = { onboardingComplete: true };

/**
 * Starts the app on the page with `recent` as its recent-repositories list
 * and waits for the page to load. `env` is added to the app's environment;
 * `setup(home)` prepares the test's HOME before the app starts; `app` runs
 * another build of the program. `settings` are stored (then the page
 * reloads) unless null, which keeps what the page finds. A `home` given is
 * reused and left in place, so a second start finds what the first one stored.
 */
export async function startJourney({ recent = [], env = {}, setup, app: program = appPath, settings = ONBOARDED, home: givenHome } = {}) {
  if (!existsSync(program)) throw new Error(`${program} is missing: run make build-release (or set TAVRO_BUILD_DIR)`);
  const home = givenHome ?? mkdtempSync(join(tmpdir(), "tavro-journey-"));
  const appData = join(home, "data", "dev.tavro.app");
  mkdirSync(appData, { recursive: true });
  writeFileSync(join(appData, "recent-repos.json"), JSON.stringify(recent, null, 2));
  await setup?.(home);
  // Users run WebKit's default renderer; with the DMA-BUF one disabled under
  // Xvfb, WebDriver answers only the first screenshot of a session.
  const app = await launchApp({ app: program, home, env: { WEBKIT_DISABLE_DMABUF_RENDERER: "0", ...env } });
  const d = app.driver;
  const close = async () => {
    await app.close();
    // The web process may still be writing its shader cache as it goes.
    if (!givenHome) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  const loaded = async () =>
    (await d.cmd("GET", "/url")) === PAGE && (await d.execute("return document.readyState === 'complete' && !window.__tavroSeeded")) === true;
  try {
    await d.waitFor(loaded, "page load");
    if (settings) {
      await d.execute("window.__tavroSeeded = true; localStorage.setItem('tavro:settings:v1', arguments[0]); location.reload();", [JSON.stringify(settings)]);
      await d.waitFor(loaded, "page reload with the settings");
    }
  } catch (err) {
    await close();
    throw err;
  }

  // Waits until `script` returns an element, then clicks it as a user would.
  // WebKit refuses a click while the element moves or a closing overlay still
  // covers it; like a user, the click is tried again, for up to 3 s.
  const clickFound = async (what, script, args) => {
    const end = Date.now() + 3000;
    for (;;) {
      const el = await d.waitFor(() => d.execute(script, args), what);
      try {
        return await d.cmd("POST", `/element/${el[ELEMENT]}/click`, {});
      } catch (err) {
        if (Date.now() > end) throw err;
        await sleep(100);
      }
    }
  };

  let shotTaken = false;
  const pressKeys = async (actions) => {
    await d.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await d.cmd("DELETE", "/actions");
  };

  return {
    driver: d,
    home,
    display: app.display,
    /** WebKitWebDriver's process id; the app and WebKit's processes are its descendants. */
    driverPid: app.driverPid,
    /** Runs `fn` (a plain function, sent as source, may be async) in the page; answers its JSON result. */
    async run(fn, ...args) {
      const answer = await d.executeAsync(
        `const [source, list] = arguments; const done = arguments[arguments.length - 1];
         Promise.resolve().then(() => (0, eval)("(" + source + ")")(...list))
           .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String((e && e.stack) || e) }));`,
        [fn.toString(), args],
      );
      if (!answer.ok) throw new Error(`page error: ${answer.error}`);
      return answer.value;
    },
    /** Clicks the first element matching `css`, once there is one. */
    click: (css) => clickFound(css, "return document.querySelector(arguments[0])", [css]),
    /** The text of every element matching `css`. */
    textOf: (css) => d.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)", [css]),
    /** Clicks the entry of the recent list whose name is `name`. */
    openRecent: (name) =>
      clickFound(
        `recent entry ${name}`,
        `return [...document.querySelectorAll('[aria-label="Recent repositories"] button')]
        .find((b) => b.querySelector('span')?.textContent === arguments[0]) ?? null`,
        [name],
      ),
    /** Clicks a file of the change by its path. */
    pickFile: (path) => clickFound(`file ${path}`, 'return document.querySelector(`[data-path="${CSS.escape(arguments[0])}"]`)', [path]),
    /** Waits until at least `count` code rows are drawn; resolves to their number. */
    waitForRows: (count = 1) =>
      d.waitFor(async () => {
        const n = await d.execute("return document.querySelectorAll('[data-code-line]').length");
        return n >= count ? n : null;
      }, `${count} code rows`),
    /**
     * Each drawn line of code, in page order, as its pieces of text with their
     * computed colours ("rgb(r, g, b)"). `[data-code-line]` marks a drawn line,
     * `[data-code]` its code.
     */
    codeLines: () =>
      d.execute(`return [...document.querySelectorAll('[data-code-line]')].map((line) => {
        const code = line.querySelector('[data-code]') ?? line;
        return [...code.children].map((s) => ({ text: s.textContent, color: getComputedStyle(s).color }));
      });`),
    /** The computed style property `prop` of the first element matching `css`. */
    style: (css, prop = "color") =>
      d.execute("const e = document.querySelector(arguments[0]); return e && getComputedStyle(e).getPropertyValue(arguments[1])", [css, prop]),
    /** Types keys into the focused element; `Keys` names the special ones. */
    keys: (...keys) =>
      pressKeys(
        keys.flatMap((k) =>
          [...k].flatMap((value) => [
            { type: "keyDown", value },
            { type: "keyUp", value },
          ]),
        ),
      ),
    /** Holds keys down together, as Ctrl+K is typed: `chord(Keys.Control, "k")`. */
    chord: (...keys) => pressKeys([...keys.map((value) => ({ type: "keyDown", value })), ...[...keys].reverse().map((value) => ({ type: "keyUp", value }))]),
    /** Saves the window as $TAVRO_BUILD_DIR/window-journeys/<name>.png; resolves to its path. */
    async screenshot(name) {
      const out = join(buildDir, "window-journeys");
      mkdirSync(out, { recursive: true });
      const file = join(out, `${name}.png`);
      // The first snapshot of a session shows an old frame (or none): take one and drop it.
      if (!shotTaken) await d.cmd("GET", "/screenshot");
      shotTaken = true;
      writeFileSync(file, Buffer.from(await d.cmd("GET", "/screenshot"), "base64"));
      return file;
    },
    sleep,
    close,
  };
}
