// Shared pieces of the client tests: the built binary, scratch homes, real
// git repositories, an SDK client and a raw line-level harness.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, chmodSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const buildDir = process.env.TAVRO_BUILD_DIR;
if (!buildDir) throw new Error('TAVRO_BUILD_DIR must name the release build folder');
export const binary = join(buildDir, 'bin', 'tavro-mcp');

export const UNSUPPORTED =
  "The Tavro app bridge isn't available on this platform yet (Windows named-pipe support is a follow-up). " +
  "The tavro-mcp server is running, but it can't reach the Tavro app here.";

// A scratch folder that is removed when the test ends.
export function scratch(t, prefix = 'tavro-mcp-test-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

export function logOf(home) {
  const file = join(home, '.tavro', 'logs', 'tavro-mcp.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

const gitEnv = {
  ...process.env,
  GIT_AUTHOR_NAME: 'Test', GIT_AUTHOR_EMAIL: 'test@example.com',
  GIT_COMMITTER_NAME: 'Test', GIT_COMMITTER_EMAIL: 'test@example.com',
  GIT_CONFIG_GLOBAL: '/dev/null',
};

export function git(dir, ...args) {
  return execFileSync('git', ['-C', dir, ...args], { env: gitEnv, encoding: 'utf8' }).trim();
}

// A repository with two commits and one uncommitted change.
export function makeRepo(dir) {
  git(dir, 'init', '-q', '-b', 'main');
  writeFileSync(join(dir, 'a.txt'), 'one\n');
  git(dir, 'add', '.');
  git(dir, 'commit', '-qm', 'first');
  writeFileSync(join(dir, 'b.txt'), 'two\n');
  git(dir, 'add', '.');
  git(dir, 'commit', '-qm', 'second');
  writeFileSync(join(dir, 'a.txt'), 'changed\n');
  return dir;
}

// Makes `git diff` in `dir` take about two seconds, through git's own
// fsmonitor hook, so a tool call can be caught while it runs.
export function makeSlow(dir) {
  const hook = join(dir, '.git', 'slow-hook.sh');
  writeFileSync(hook, '#!/bin/sh\nsleep 1\nexit 1\n');
  chmodSync(hook, 0o755);
  git(dir, 'config', 'core.fsmonitor', hook);
}

export function serverEnv(home, extra = {}) {
  const env = { PATH: process.env.PATH, HOME: home, ...extra };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  return env;
}

// An SDK client connected to a fresh tavro-mcp; closed when the test ends.
export async function connect(t, { home, env = {}, name = 'tavro-tests', cwd } = {}) {
  home ??= scratch(t);
  const transport = new StdioClientTransport({
    command: binary, args: [], env: serverEnv(home, env), cwd, stderr: 'pipe',
  });
  const client = new Client({ name, version: '1.0.0' });
  await client.connect(transport);
  t.after(() => client.close());
  return { client, home, transport };
}

export function textOf(result) {
  assert(result.content.length === 1 && result.content[0].type === 'text', 'one text item');
  assert(result.isError === false, 'not an error result');
  return result.content[0].text;
}

function assert(ok, what) {
  if (!ok) throw new Error(`expected ${what}`);
}

// The program driven line by line: send raw text, read parsed lines.
export class Raw {
  constructor(t, { home, env = {}, args = [] } = {}) {
    this.home = home ?? scratch(t);
    this.child = spawn(binary, args, { env: serverEnv(this.home, env), stdio: ['pipe', 'pipe', 'pipe'] });
    this.lines = [];
    this.waiters = [];
    this.stderr = '';
    let pending = '';
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      pending += chunk;
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        this.lines.push(JSON.parse(pending.slice(0, nl)));
        pending = pending.slice(nl + 1);
      }
      this.wake();
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (c) => { this.stderr += c; });
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    this.child.stdin.on('error', () => {});
    t.after(() => this.child.kill('SIGKILL'));
  }

  wake() {
    for (const w of this.waiters.splice(0)) w();
  }

  send(...messages) {
    this.child.stdin.write(messages.map((m) => (typeof m === 'string' ? m : JSON.stringify(m)) + '\n').join(''));
  }

  end() {
    this.child.stdin.end();
  }

  // The first line that `match` accepts, waiting up to `ms` for it.
  async next(match, ms = 5000) {
    const deadline = Date.now() + ms;
    while (true) {
      const i = this.lines.findIndex(match);
      if (i >= 0) return this.lines.splice(i, 1)[0];
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('no matching line; have ' + JSON.stringify(this.lines));
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(timer); resolve(); });
      });
    }
  }

  reply(id, ms) {
    return this.next((l) => l.id === id, ms);
  }

  async handshake(name = 'raw-client') {
    this.send({ jsonrpc: '2.0', id: 0, method: 'initialize',
      params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name, version: '1' } } });
    await this.reply(0);
    this.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
  }
}
