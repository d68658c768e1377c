// What the SDK cannot send: raw lines, broken messages, early end of input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { Raw, binary, scratch, logOf, makeRepo, makeSlow, serverEnv } from './helpers.js';

const init = (id = 1, extra = {}) => ({ jsonrpc: '2.0', id, method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'raw', version: '1' }, ...extra } });
const call = (id, name, args) => ({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: args } });

test('--version and -V print the version line and touch nothing', (t) => {
  for (const args of [['-V'], ['--version'], ['--socket-path', '-V'], ['--help', '--version']]) {
    const home = scratch(t);
    const run = spawnSync(binary, args, { env: serverEnv(home), input: '' });
    assert.equal(run.status, 0);
    assert.equal(run.stdout.toString(), 'tavro-mcp 0.1.0\n');
    assert.equal(run.stderr.toString(), '');
    assert.equal(existsSync(join(home, '.tavro')), false, 'no data folder');
  }
});

test('broken lines are answered and serving goes on', async (t) => {
  const raw = new Raw(t);
  raw.send(init(1));
  assert.equal((await raw.reply(1)).result.serverInfo.name, 'tavro-mcp');
  raw.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  raw.send('{"jsonrpc":"2.0","id":2,"method":"ping"', '[1,2]', '42', '"hi"', 'null',
    '{"jsonrpc":"2.0","id":5,"method":"x","params":"p"}', '{"jsonrpc":"1.0","id":6,"method":"ping"}',
    '', '   ', '{"jsonrpc":"2.0","id":7,"method":"resources/list"}',
    { jsonrpc: '2.0', id: 8, method: 'tools/call', params: { name: 'check_inbox', arguments: [1] } },
    { jsonrpc: '2.0', id: 9, method: 'tools/call', params: {} },
    { jsonrpc: '2.0', id: 'ten', method: 'ping' });
  assert.deepEqual(await raw.reply('ten'), { jsonrpc: '2.0', id: 'ten', result: {} });
  const errors = raw.lines.splice(0);
  assert.deepEqual(errors.map((l) => [l.id, l.error.code]), [
    [null, -32700], [null, -32600], [null, -32600], [null, -32600], [null, -32600], [5, -32600], [6, -32600],
    [7, -32601], [8, -32602], [9, -32602]]);
  for (const l of errors) assert.equal(l.jsonrpc, '2.0');
});

test('an oversized line is skipped with one parse error', async (t) => {
  const raw = new Raw(t);
  await raw.handshake();
  const big = JSON.stringify(call(2, 'tavro_reply', { status: 'working', detail: 'x'.repeat(10 * 1024 * 1024 + 10) }));
  raw.send(big, { jsonrpc: '2.0', id: 3, method: 'ping' });
  const parse = await raw.next((l) => l.error, 15000);
  assert.deepEqual(parse.id, null);
  assert.equal(parse.error.code, -32700);
  assert.deepEqual((await raw.reply(3, 15000)).result, {});
  raw.end();
  assert.equal(await raw.exited, 0);
  assert.match(logOf(raw.home), / WARN tavro_mcp: discarded a message line over the size limit/);
});

test('the wire bytes of initialize and tools/list', async (t) => {
  const raw = new Raw(t);
  const chunks = [];
  raw.child.stdout.on('data', (c) => chunks.push(c));
  raw.send(init(1, { protocolVersion: '2025-06-18' }));
  await raw.reply(1);
  raw.send({ jsonrpc: '2.0', method: 'notifications/initialized' }, { jsonrpc: '2.0', id: 2, method: 'tools/list' });
  await raw.reply(2);
  const [first, second] = chunks.join('').split('\n');
  assert.ok(first.startsWith('{"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":'
    + '{"experimental":{"claude/channel":{}},"tools":{}},"serverInfo":{"name":"tavro-mcp","version":"0.1.0"},'
    + '"instructions":"Tavro is a human-in-the-loop code-review app.'), first);
  assert.ok(second.includes('"inputSchema":{"properties":{},"type":"object"}'));
  assert.ok(second.includes('{"name":"tavro_reply","description":'));
  assert.ok(second.includes('"inputSchema":{"$defs":{"ReplyStatus":{"description":"Status an agent reports back '
    + 'through the channel reply tool.","enum":["received","working","completed","error"],"type":"string"}},'
    + '"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"detail":'));
});

test('handshake rules: ping first, requests before initialized, early end', async (t) => {
  const raw = new Raw(t);
  raw.send({ jsonrpc: '2.0', id: 'p', method: 'ping' });
  assert.deepEqual((await raw.reply('p')).result, {});
  raw.send(init(1));
  await raw.reply(1);
  raw.send({ jsonrpc: '2.0', id: 2, method: 'tools/list' });
  assert.equal((await raw.reply(2)).result.tools.length, 5);
  raw.end();  // before notifications/initialized
  assert.equal(await raw.exited, 1);
  assert.match(raw.stderr, /^Error: /);
  assert.match(logOf(raw.home), /ERROR tavro_mcp: failed to start tavro-mcp: /);
});

// Resolves to the exit status, or to 'still running' after `ms`.
const exitWithin = (raw, ms = 5000) =>
  Promise.race([raw.exited, new Promise((r) => setTimeout(() => r('still running'), ms))]);

test('a first message other than initialize fails the handshake', async (t) => {
  const cases = [
    [{ jsonrpc: '2.0', id: 1, method: 'tools/list' }, null],
    [{ jsonrpc: '2.0', method: 'notifications/initialized' }, null],
    // Answered as broken, and still not the initialize the handshake needs.
    ['{"jsonrpc":"2.0","id":', -32700],
    ['[1]', -32600],
    [{ jsonrpc: '1.0', id: 3, method: 'initialize' }, -32600],
  ];
  for (const [first, code] of cases) {
    const raw = new Raw(t);
    raw.send(first, init(9));
    assert.equal(await exitWithin(raw), 1, JSON.stringify(first));
    assert.deepEqual(raw.lines.map((l) => l.error?.code), code === null ? [] : [code], 'no initialize answer');
    assert.match(raw.stderr, /^Error: /);
    assert.match(logOf(raw.home), /ERROR tavro_mcp: failed to start tavro-mcp: expected an initialize request/);
  }
});

test('end of input before initialize: exit 1, reported on stderr when there is no log file', async (t) => {
  // No log folder can be made under /dev/null, so the log goes to stderr.
  const raw = new Raw(t, { home: '/dev/null' });
  raw.end();
  assert.equal(await raw.exited, 1);
  assert.match(raw.stderr, /ERROR.*failed to start tavro-mcp: connection closed before the initialize request/);
  assert.match(raw.stderr, /\nError: connection closed before the initialize request\n$/);
});

test('NO_COLOR turns off colours on the standard-error log', async (t) => {
  for (const [noColor, coloured] of [['1', false], ['', true]]) {
    const raw = new Raw(t, { home: '/dev/null', env: { NO_COLOR: noColor } });
    raw.end();
    await raw.exited;
    assert.equal(raw.stderr.includes('\x1b['), coloured, `NO_COLOR=${noColor}`);
  }
});

test('calls run concurrently, a cancelled one answers nothing, end of input exits promptly', async (t) => {
  const repo = makeRepo(scratch(t));
  makeSlow(repo);
  const raw = new Raw(t);
  await raw.handshake();
  raw.send(call(10, 'open_diff', { path: repo }), call(11, 'open_diff', { path: repo }));
  raw.send(call(12, 'tavro_reply', { status: 'received' }));
  const fast = await raw.reply(12);
  assert.ok(fast.result.content[0].text.startsWith('Acknowledged: status=received'));
  raw.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 10, reason: 'no longer needed' } });
  const slow = await raw.reply(11, 8000);
  assert.match(slow.result.content[0].text, /app bridge isn't available/);
  raw.send({ jsonrpc: '2.0', id: 13, method: 'ping' });
  await raw.reply(13);
  assert.equal(raw.lines.some((l) => l.id === 10), false, 'no answer for the cancelled call');

  // A call still running at the end of input does not hold the exit up.
  raw.send(call(14, 'open_diff', { path: repo }));
  await new Promise((r) => setTimeout(r, 100));
  const ended = Date.now();
  raw.end();
  assert.equal(await raw.exited, 0);
  assert.ok(Date.now() - ended < 2000, `exited after ${Date.now() - ended} ms`);
});

test('an empty socket path is used as given', async (t) => {
  const raw = new Raw(t, { args: ['--socket-path=', '--help'], env: { TAVRO_SOCKET_PATH: '/elsewhere.sock' } });
  await raw.handshake();
  raw.end();
  assert.equal(await raw.exited, 0);
  assert.match(logOf(raw.home), /INFO tavro_mcp: tavro-mcp starting \(socket: \)\n/);
  const env = new Raw(t, { env: { TAVRO_SOCKET_PATH: '/elsewhere.sock' } });
  env.end();
  await env.exited;
  assert.match(logOf(env.home), /starting \(socket: \/elsewhere\.sock\)/);
});

test('log folder rules: private modes, empty HOME, shared file, unsafe temp folder', async (t) => {
  const { statSync, mkdirSync, symlinkSync, readFileSync } = await import('node:fs');
  // Two sidecars at once append to one private file.
  const home = scratch(t);
  const a = new Raw(t, { home });
  const b = new Raw(t, { home });
  await Promise.all([a.handshake(), b.handshake()]);
  a.end();
  b.end();
  assert.deepEqual(await Promise.all([a.exited, b.exited]), [0, 0]);
  assert.equal(logOf(home).match(/tavro-mcp starting/g).length, 2);
  assert.equal(statSync(join(home, '.tavro')).mode & 0o777, 0o700);
  assert.equal(statSync(join(home, '.tavro', 'logs', 'tavro-mcp.log')).mode & 0o777, 0o600);

  // An empty HOME means the current folder.
  const cwd = scratch(t);
  const { spawn } = await import('node:child_process');
  const empty = spawn(binary, [], { cwd, env: { PATH: process.env.PATH, HOME: '' }, stdio: ['pipe', 'ignore', 'pipe'] });
  empty.stdin.end();
  await new Promise((r) => empty.on('exit', r));
  assert.match(readFileSync(join(cwd, '.tavro', 'logs', 'tavro-mcp.log'), 'utf8'), /failed to start tavro-mcp/);

  // Without HOME or USERPROFILE the temporary folder is used, but not
  // through a planted link.
  const tmp = scratch(t);
  const target = scratch(t);
  symlinkSync(target, join(tmp, '.tavro'));
  const planted = spawn(binary, [], { env: { PATH: process.env.PATH, TMPDIR: tmp }, stdio: ['pipe', 'ignore', 'pipe'] });
  let stderr = '';
  planted.stderr.on('data', (c) => { stderr += c; });
  planted.stdin.end();
  assert.equal(await new Promise((r) => planted.on('exit', r)), 1);
  assert.match(stderr, /failed to start tavro-mcp/);
  assert.equal(existsSync(join(target, 'logs')), false);

  const clean = scratch(t);
  mkdirSync(join(clean, 'sub'));
  const ok = spawn(binary, [], { env: { PATH: process.env.PATH, TMPDIR: clean }, stdio: ['pipe', 'ignore', 'pipe'] });
  ok.stdin.end();
  await new Promise((r) => ok.on('exit', r));
  assert.match(readFileSync(join(clean, '.tavro', 'logs', 'tavro-mcp.log'), 'utf8'), /failed to start tavro-mcp/);
});

test('a FIFO at the log path neither blocks start-up nor takes the log', async (t) => {
  const { mkdirSync } = await import('node:fs');
  const home = scratch(t);
  mkdirSync(join(home, '.tavro', 'logs'), { recursive: true });
  spawnSync('mkfifo', [join(home, '.tavro', 'logs', 'tavro-mcp.log')]);
  const raw = new Raw(t, { home });
  await raw.handshake();
  raw.end();
  assert.equal(await exitWithin(raw), 0);
  assert.match(raw.stderr, /INFO.*tavro-mcp starting/, 'logged to standard error instead');
});

test('deeply nested arguments are refused, not followed', async (t) => {
  const raw = new Raw(t);
  await raw.handshake();
  const depth = 1000000;
  raw.send(`{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"tavro_reply","arguments":{"status":${
    '['.repeat(depth)}${']'.repeat(depth)}}}}`, { jsonrpc: '2.0', id: 3, method: 'ping' });
  const refused = await raw.next((l) => l.error);
  assert.equal(refused.error.code, -32700);
  assert.deepEqual((await raw.reply(3)).result, {});
  raw.end();
  assert.equal(await raw.exited, 0);
});
