// The real window under Xvfb, driven through WebKitWebDriver.
//   TAVRO_APP=build/bin/tavro_app TAVRO_UI_DIST=... node --test window.test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, writeFileSync, chmodSync, existsSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchApp, startXvfb } from '../../../ui/test/window/support/webdriver.mjs';
import { captureScreen } from '../../../ui/test/window/support/xwd.mjs';

const APP = process.env.TAVRO_APP;
const DIST = process.env.TAVRO_UI_DIST;
const PAGE = 'tavro://localhost/index.html';
// The fixture front end (app/shell/testdata/dist) has a few files of its own.
const FIXTURE = process.env.TAVRO_FIXTURE === '1';

// Stands in for xdg-open: records each address it is asked to open.
function fakeOpener() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'tavro-opener-'));
  const log = path.join(dir, 'opened.log');
  writeFileSync(path.join(dir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(path.join(dir, 'xdg-open'), 0o755);
  return { dir, opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []) };
}

// A loopback web server that counts the requests it gets.
function countingServer() {
  return new Promise((resolve) => {
    const hits = [];
    const srv = http.createServer((req, res) => {
      hits.push(req.url);
      res.end('<html><body>elsewhere</body></html>');
    });
    srv.listen(0, '127.0.0.1', () => resolve({ url: `http://127.0.0.1:${srv.address().port}/`, hits, close: () => srv.close() }));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A real repository with one commit.
function fixtureRepo() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'tavro-window-repo-'));
  const git = (...args) => execFileSync('git', ['-C', dir, ...args], {
    env: { ...process.env, GIT_AUTHOR_NAME: 'T', GIT_AUTHOR_EMAIL: 't@example.com', GIT_COMMITTER_NAME: 'T',
           GIT_COMMITTER_EMAIL: 't@example.com', GIT_CONFIG_NOSYSTEM: '1', HOME: dir },
  });
  git('init', '-q', '-b', 'main');
  writeFileSync(path.join(dir, 'README.md'), 'hello\n');
  git('add', '.');
  git('commit', '-q', '-m', 'first');
  return dir;
}

describe('window main', () => {
  let t, d, opener;
  before(async () => {
    opener = fakeOpener();
    t = await launchApp({
      app: APP,
      env: {
        PATH: `${opener.dir}:${process.env.PATH}`,
        TAVRO_TEST_DIALOG_OPEN: '/picked/folder',
        TAVRO_TEST_DIALOG_MESSAGE: 'ok',
      },
    });
    d = t.driver;
    await d.waitFor(async () => (await d.execute('return document.readyState')) === 'complete', 'page load');
  });
  after(async () => t && (await t.close()));

  test('opens at 1440 x 900 with title Tavro and cannot shrink below 980 x 640', async () => {
    const rect = await d.cmd('GET', '/window/rect');
    assert.equal(rect.width, 1440);
    assert.equal(rect.height, 900);
    assert.equal(await d.cmd('GET', '/title'), 'Tavro');
    const props = execFileSync('xprop', ['-display', t.display, '-name', 'Tavro', 'WM_NAME', 'WM_NORMAL_HINTS'], { encoding: 'utf8' });
    assert.match(props, /WM_NAME\(\w+\) = "Tavro"/);
    assert.match(props, /minimum size: 980 by 640/);
    const shrunk = await d.cmd('POST', '/window/rect', { width: 500, height: 300 });
    assert.ok(shrunk.width >= 980 && shrunk.height >= 640, JSON.stringify(shrunk));
    await d.cmd('POST', '/window/rect', { width: 1440, height: 900 });
  });

  test('serves the embedded index.html and sets Content-Type in the headers', async () => {
    assert.equal(await d.cmd('GET', '/url'), PAGE);
    const served = await d.executeAsync(`const done = arguments[0];
      fetch('/index.html').then(async (r) => done({ type: r.headers.get('content-type'), text: await r.text() }));`);
    assert.equal(served.text, readFileSync(path.join(DIST, 'index.html'), 'utf8'));
    assert.equal(served.type, 'text/html; charset=utf-8');
    const missing = await d.executeAsync(`const done = arguments[0]; fetch('/nope.js').then((r) => done(r.status));`);
    assert.equal(missing, 404);
  });

  test('WebAssembly streaming accepts the served MIME type', { skip: !FIXTURE }, async () => {
    const wasm = await d.executeAsync(`const done = arguments[0];
      WebAssembly.instantiateStreaming(fetch('/assets/empty-test.wasm')).then(() => done('ok'), (e) => done(String(e)));`);
    assert.equal(wasm, 'ok');
  });

  test('paints #16161e on the view and the page before any script', { skip: !FIXTURE }, async () => {
    const colours = await d.execute(`return [getComputedStyle(document.documentElement).backgroundColor,
                                             getComputedStyle(document.getElementById('root')).backgroundColor];`);
    assert.deepEqual(colours, ['rgb(22, 22, 30)', 'rgb(22, 22, 30)']);
    // With the page transparent, what shows is the view's own background.
    await d.execute(`for (const el of [document.documentElement, document.body, document.getElementById('root')])
                       el.style.setProperty('background', 'transparent', 'important');`);
    await sleep(300);
    const screen = captureScreen(t.display);
    assert.deepEqual(screen.pixel(10, 890), [0x16, 0x16, 0x1e]);
    assert.deepEqual(screen.pixel(1430, 10), [0x16, 0x16, 0x1e]);
    assert.notDeepEqual(screen.pixel(1500, 950), [0x16, 0x16, 0x1e], 'outside the window');
    await d.execute(`location.reload()`);
    await d.waitFor(async () => (await d.execute('return document.readyState')) === 'complete', 'reload');
  });

  test('the bridge exists before page scripts and rejects with plain strings', async () => {
    if (FIXTURE) assert.equal(await d.execute('return document.documentElement.dataset.scriptRan'), 'yes');
    assert.equal(await d.execute('return typeof window.__TAVRO_IPC__.invoke'), 'function');
    const refused = await d.invoke('plugin:window|set_title', { label: 'main', value: 'x' });
    assert.deepEqual(refused, { ok: false, error: 'plugin:window|set_title is not allowed in window main', isString: true });
    const unsupported = await d.invoke('plugin:window|close', { label: 'main' });
    assert.deepEqual(unsupported, { ok: false, error: 'plugin:window|close is not supported on this platform', isString: true });
    const unknown = await d.invoke('no_such_command', {});
    assert.deepEqual(unknown, { ok: false, error: 'Command no_such_command not found', isString: true });
  });

  test('framework commands the UI uses are accepted', async () => {
    const listen = await d.invoke('plugin:event|listen', { event: 'tavro://open-diff', target: 'any', handler: 1 });
    assert.equal(listen.ok, true);
    assert.equal(typeof listen.value, 'number');
    assert.deepEqual(await d.invoke('plugin:event|unlisten', { event: 'tavro://open-diff', eventId: listen.value }), { ok: true, value: null });
    assert.deepEqual(await d.invoke('plugin:dialog|open', { directory: true, multiple: false }), { ok: true, value: '/picked/folder' });
    assert.deepEqual(await d.invoke('plugin:dialog|message', { message: 'Replace?', kind: 'warning', buttons: 'OkCancel' }), { ok: true, value: true });
    assert.deepEqual(await d.invoke('plugin:opener|open_url', { url: 'https://claude.ai/download' }), { ok: true, value: null });
    await d.waitFor(() => opener.opened().includes('https://claude.ai/download'), 'the opener');
  });

  test('own commands reach the dispatcher without any permission', async () => {
    const repo = fixtureRepo();
    const opened = await d.invoke('open_repo', { path: repo });
    assert.equal(opened.ok, true, JSON.stringify(opened));
    assert.equal(opened.value.root, repo + '/');
    assert.equal(opened.value.branch, 'main');
    assert.equal(opened.value.isDirty, false);
    const bad = await d.invoke('open_repo', {});
    assert.deepEqual(bad, { ok: false, error: 'invalid args `path` for command `open_repo`: command open_repo missing required key path', isString: true });
  });

  test('answers reach the page whole: text beyond ASCII, escapes, calls in flight together, error strings', async () => {
    const repo = fixtureRepo();
    const name = 'naïve ✓.txt';
    const text = 'Größe — 😀 "q" \\ \u2028 end';
    writeFileSync(path.join(repo, name), 'old\n');
    execFileSync('git', ['-C', repo, 'add', '.']);
    execFileSync('git', ['-C', repo, '-c', 'user.name=T', '-c', 'user.email=t@example.com', 'commit', '-qm', 'second']);
    writeFileSync(path.join(repo, name), text + '\n');
    // A diff may come lazy, which only the page's reader reads.
    const answers = await d.executeAsync(`const [root, reader, done] = arguments; const ipc = window.__TAVRO_IPC__;
      ipc.setAnswerReader(new Function(reader)().readAnswer);
      Promise.all([ipc.invoke('working_tree_diff', { root }), ipc.invoke('list_refs', { root }),
                   ipc.invoke('commit_diff', { root, rev: 'nö-such' }).catch((e) => ({ error: e, isString: typeof e === 'string' }))])
        .then(done, (e) => done({ failed: String(e) }));`, [repo + '/', pageReader()]);
    const [diff, refs, missing] = answers;
    assert.equal(diff.files[0].path, name);
    assert.deepEqual(diff.files[0].hunks[0].lines.map((l) => l.content), ['old', text]);
    assert.deepEqual(refs.branches, ['main']);
    assert.equal(missing.isString, true);
    assert.match(missing.error, /nö-such/);
  });

  test('working-tree-changed reaches the page after a file is edited; reload clears listeners', async () => {
    const repo = fixtureRepo();
    const root = repo + '/';
    // A listener of the old page must not fire into the new page's callbacks.
    const stale = await d.executeAsync(`const [root, done] = arguments; const ipc = window.__TAVRO_IPC__;
      const cb = ipc.addCallback(() => {});
      ipc.invoke('plugin:event|listen', { event: 'working-tree-changed', target: 'any', handler: cb }).then(() => done(cb), (e) => done(e));`, [root]);
    await d.execute('location.reload()');
    await d.waitFor(async () => (await d.execute('return document.readyState')) === 'complete', 'reload');
    const watched = await d.executeAsync(`const [root, stale, done] = arguments; const ipc = window.__TAVRO_IPC__;
      window.__unasked = []; window.__seen = [];
      let reused;
      do { reused = ipc.addCallback((e) => window.__unasked.push(e)); } while (reused < stale);
      const cb = ipc.addCallback((e) => window.__seen.push(e));
      ipc.invoke('watch_working_tree', { root }).then(() => done({ reused, cb }), (e) => done({ error: e }));`, [root, stale]);
    assert.equal(watched.error, undefined);
    // Callback ids start again in the new page, so a stale listener would hit `reused`.
    assert.equal(watched.reused, stale);
    await sleep(200);
    writeFileSync(path.join(repo, 'README.md'), 'hello again\n');
    await sleep(1200);
    assert.deepEqual(await d.execute('return window.__unasked'), []);
    const listened = await d.invoke('plugin:event|listen', { event: 'working-tree-changed', target: 'any', handler: watched.cb });
    assert.equal(listened.ok, true);
    writeFileSync(path.join(repo, 'new-file.txt'), 'new\n');
    const seen = await d.waitFor(async () => {
      const events = await d.execute('return window.__seen');
      return events.length ? events : null;
    }, 'working-tree-changed');
    assert.deepEqual(seen[0], { event: 'working-tree-changed', id: listened.value, payload: { root } });
    assert.deepEqual(await d.invoke('unwatch_working_tree', { root }), { ok: true, value: null });
  });

  test('navigation away, sub-frames and new windows never leave the app', async () => {
    const server = await countingServer();
    try {
      await d.execute(`location.href = arguments[0];`, [server.url + 'away']);
      await d.execute(`const f = document.createElement('iframe'); f.src = arguments[0]; document.body.append(f);`, [server.url + 'frame']);
      await d.execute(`const f = document.createElement('iframe'); f.src = '/index.html'; f.id = 'own'; document.body.append(f);`);
      await sleep(800);
      assert.equal(await d.cmd('GET', '/url'), PAGE);
      assert.deepEqual(server.hits, []);
      assert.equal(await d.execute(`return document.getElementById('own').contentWindow.__TAVRO_IPC__ === undefined`), true);
      // A link to another site goes to the system's handler instead.
      await d.execute(`const a = document.createElement('a'); a.href = arguments[0]; a.id = 'ext'; a.textContent = 'docs';
                       document.body.append(a);`, [server.url + 'link']);
      const link = await d.cmd('POST', '/element', { using: 'css selector', value: '#ext' });
      await d.cmd('POST', `/element/${Object.values(link)[0]}/click`, {});
      await d.waitFor(() => opener.opened().includes(server.url + 'link'), 'the opener for a link');
      await d.execute(`const a = document.createElement('a'); a.href = arguments[0]; a.target = '_blank'; a.id = 'blank';
                       a.textContent = 'new window'; document.body.append(a);`, ['mailto:review@example.com']);
      const blank = await d.cmd('POST', '/element', { using: 'css selector', value: '#blank' });
      await d.cmd('POST', `/element/${Object.values(blank)[0]}/click`, {});
      await d.waitFor(() => opener.opened().includes('mailto:review@example.com'), 'the opener for a new window');
      assert.deepEqual(await d.cmd('GET', '/window/handles').then((h) => h.length), 1);
      assert.equal(await d.cmd('GET', '/url'), PAGE);
      assert.deepEqual(server.hits, []);
    } finally {
      server.close();
    }
  });
});

// A repository whose working-tree diff answer is about `files` x `lines` x
// 120 bytes, in text that JSON escapes, beyond ASCII, and text that reads
// like the answer's own keys.
function changedRepo(files, lines) {
  const dir = fixtureRepo();
  for (let f = 0; f < files; f++) {
    const body = Array.from({ length: lines }, (_, n) =>
      n % 40 === 0 ? `// Größe ${n} ✓ 😀 "hunks":[{"lines":[]}] \\ \t end` : `const v${f}_${n} = { label: "row \\"${n}\\"", path: "C:\\\\src" }; // ${'x'.repeat(40)}`);
    writeFileSync(path.join(dir, `file${f}.ts`), body.join('\n') + '\n');
  }
  // Staged, so they are added files whether or not untracked ones are listed.
  execFileSync('git', ['-C', dir, 'add', '-A']);
  return dir + '/';
}

// The working-tree diff as the command table answers it outside the window.
function cmdAnswer(root) {
  const out = spawnSync(path.join(path.dirname(APP), 'tavro-cmd'), [], {
    input: `working_tree_diff ${JSON.stringify({ root })}\n`, encoding: 'utf8', maxBuffer: 1 << 28,
  }).stdout;
  assert.ok(out.startsWith('OK '), out.slice(0, 200));
  return JSON.parse(out.slice(3, out.indexOf('\n')));
}

const sha256 = (text) => createHash('sha256').update(text).digest('hex');

// The page's own reader of answers (ui/src/backend/diffWire.ts), made into a
// script: the fixture page has none, and the app's page may not have loaded
// its own yet. Both read alike, so whichever the page last took reads.
function pageReader() {
  const ui = path.join(path.dirname(new URL(import.meta.url).pathname), '../../../ui');
  const ts = createRequire(path.join(ui, 'package.json'))('typescript');
  const source = readFileSync(path.join(ui, 'src/backend/diffWire.ts'), 'utf8');
  const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 } }).outputText;
  return `const exports = {};\n${js}\nreturn exports;`;
}

describe('large answers', () => {
  // One window with the parts' size as shipped, one with small parts and the
  // answer limit between the two answers' sizes.
  const runs = [
    { name: 'in parts of the default size', env: {} },
    { name: 'in 4 KiB parts, under a 1 MiB answer limit', env: { TAVRO_TEST_ANSWER_PART: '4096', TAVRO_TEST_ANSWER_LIMIT: String(1 << 20) } },
  ];
  let small, large, reader;
  before(() => {
    small = changedRepo(8, 300); // about 300 kB
    large = changedRepo(40, 500); // about 2.4 MB
    reader = pageReader();
  });
  for (const run of runs) {
    test(`arrive whole and equal ${run.name}; refusals and failures still reject with their text`, async () => {
      const limited = run.env.TAVRO_TEST_ANSWER_LIMIT !== undefined;
      const t = await launchApp({ app: APP, env: run.env });
      try {
        const d = t.driver;
        await d.waitFor(async () => (await d.execute('return document.readyState')) === 'complete', 'page load');
        await d.cmd('POST', '/timeouts', { script: 120000 });
        const got = await d.executeAsync(`const [small, large, reader, done] = arguments; const ipc = window.__TAVRO_IPC__;
          const wire = new Function(reader)();
          ipc.setAnswerReader(wire.readAnswer);
          const digest = async (value) => {
            const bytes = new TextEncoder().encode(JSON.stringify(value));
            return [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');
          };
          const settle = (p) => p.then(async (value) => ({ sha: await digest(value), keys: Object.keys(value.files[0]), again: value.files[0].hunks === value.files[0].hunks }),
                                       (e) => ({ error: e, isString: typeof e === 'string' }));
          // Two answers of one diff have equal files, also where a text spans parts.
          const same = Promise.all([ipc.invoke('working_tree_diff', { root: small }), ipc.invoke('working_tree_diff', { root: small })])
            .then(([a, b]) => a.files.map((file, i) => [wire.sameFile(file, b.files[i]), wire.sameFile(file, b.files[(i + 1) % b.files.length])]));
          Promise.all([settle(ipc.invoke('working_tree_diff', { root: small })), settle(ipc.invoke('working_tree_diff', { root: large })),
                       settle(ipc.invoke('commit_diff', { root: small, rev: 'nö-such' })), same]).then(done, (e) => done({ failed: String(e) }));`, [small, large, reader]);
        const [gotSmall, gotLarge, missing, same] = got;
        const expectSmall = cmdAnswer(small);
        assert.equal(gotSmall.sha, sha256(JSON.stringify(expectSmall)));
        assert.deepEqual(gotSmall.keys, Object.keys(expectSmall.files[0]));
        assert.equal(gotSmall.again, true);
        assert.deepEqual(same, expectSmall.files.map(() => [true, false]));
        if (limited) {
          assert.equal(gotLarge.isString, true);
          assert.match(gotLarge.error, /^the answer of working_tree_diff is too large to show: .*, above the limit of /);
        } else {
          assert.equal(gotLarge.sha, sha256(JSON.stringify(cmdAnswer(large))));
        }
        assert.equal(missing.isString, true);
        assert.match(missing.error, /nö-such/);
      } finally {
        await t.close();
      }
    });
  }
});

describe('closing the window', () => {
  test('ends the process with status 0 at once, also while a claude run is in flight', async () => {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'tavro-close-'));
    // A claude that answers its version, then takes 30 s over anything else.
    writeFileSync(path.join(dir, 'claude'),
      `#!/bin/sh\n[ "$1" = --version ] && { echo '2.0.14 (Claude Code)'; exit 0; }\ntouch '${dir}/claude-running'\nexec sleep 30\n`);
    chmodSync(path.join(dir, 'claude'), 0o755);
    // The app runs under a wrapper that records when and how it ended.
    writeFileSync(path.join(dir, 'app'),
      `#!/bin/sh\ntrap '' HUP INT TERM\n'${APP}' "$@"\nstatus=$?\necho "$status $(date +%s%3N)" > '${dir}/ended.tmp'\nmv '${dir}/ended.tmp' '${dir}/ended'\n`);
    chmodSync(path.join(dir, 'app'), 0o755);
    const t = await launchApp({ app: path.join(dir, 'app'), env: { PATH: `${dir}:${process.env.PATH}` } });
    try {
      const d = t.driver;
      await d.waitFor(async () => (await d.execute('return document.readyState')) === 'complete', 'page load');
      await d.execute(`window.__TAVRO_IPC__.invoke('agent_connect', {}); return true`);
      await d.waitFor(() => existsSync(path.join(dir, 'claude-running')), 'claude mcp add to start');
      const closed = Date.now();
      await d.cmd('DELETE', '/window').catch(() => {});
      const ended = await d.waitFor(() => existsSync(path.join(dir, 'ended')) && readFileSync(path.join(dir, 'ended'), 'utf8'),
        'the app to end', 10000);
      const [status, at] = ended.trim().split(' ').map(Number);
      assert.equal(status, 0);
      assert.ok(at - closed < 2000, `the app ended ${at - closed} ms after the window closed`);
    } finally {
      await t.close();
    }
  });
});

describe('first paint', () => {
  test('from the moment the window maps it shows #16161e, never white', { skip: !FIXTURE }, async () => {
    const xvfb = await startXvfb();
    let launched = null;
    const launching = launchApp({ app: APP, xvfb }).then((t) => (launched = t));
    const seen = [];
    try {
      const mapped = () => {
        const r = spawnSync('xwininfo', ['-display', xvfb.display, '-name', 'Tavro'], { encoding: 'utf8' });
        return r.status === 0 && r.stdout.includes('IsViewable');
      };
      const end = Date.now() + 20000;
      while (Date.now() < end && !mapped()) await sleep(10);
      // Sample until the page has loaded.
      for (;;) {
        const screen = captureScreen(xvfb.display);
        seen.push(...[[5, 5], [720, 450], [1430, 890]].map(([x, y]) => screen.pixel(x, y).join(',')));
        if (launched && (await launched.driver.execute('return document.readyState')) === 'complete') break;
        if (Date.now() > end) throw new Error('the page did not load');
        await sleep(20);
      }
      assert.ok(seen.length >= 6, 'sampled before and after the load');
      assert.deepEqual([...new Set(seen)], ['22,22,30']);
    } finally {
      await (await launching).close();
      xvfb.stop();
    }
  });
});

describe('web view storage', () => {
  test('local storage persists in the app data folder across runs', async () => {
    const first = await launchApp({ app: APP });
    try {
      await first.driver.waitFor(async () => (await first.driver.execute('return document.readyState')) === 'complete', 'page load');
      await first.driver.execute(`localStorage.setItem('tavro:test:v1', 'kept')`);
    } finally {
      await first.close();
    }
    assert.ok(existsSync(path.join(first.home, 'data', 'dev.tavro.app', 'webview')));
    const second = await launchApp({ app: APP, home: first.home });
    try {
      await second.driver.waitFor(async () => (await second.driver.execute('return document.readyState')) === 'complete', 'page load');
      assert.equal(await second.driver.execute(`return localStorage.getItem('tavro:test:v1')`), 'kept');
    } finally {
      await second.close();
    }
  });
});

describe('start-up refusals', () => {
  test('an inbox that cannot be opened ends start-up with status 101', () => {
    const home = mkdtempSync(path.join(os.tmpdir(), 'tavro-inbox-'));
    const r = spawnSync(APP, [], { env: { ...process.env, HOME: home, TAVRO_INBOX_PATH: home }, encoding: 'utf8', timeout: 20000 });
    assert.equal(r.status, 101);
    assert.match(r.stderr, /^open Tavro inbox database/);
  });

  test('automation refuses a non-loopback inspector server', () => {
    const r = spawnSync(APP, ['--automation'], { env: { ...process.env, WEBKIT_INSPECTOR_SERVER: '10.9.8.7:2222' }, encoding: 'utf8', timeout: 20000 });
    assert.equal(r.status, 101);
    assert.match(r.stderr, /non-loopback address \(10\.9\.8\.7:2222\)/);
  });

  test('without a display the framework cannot run', () => {
    const env = { ...process.env, HOME: mkdtempSync(path.join(os.tmpdir(), 'tavro-nodisplay-')) };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const r = spawnSync(APP, [], { env, encoding: 'utf8', timeout: 20000 });
    assert.equal(r.status, 101);
    assert.match(r.stderr, /^error while running tavro: /m);
  });
});
