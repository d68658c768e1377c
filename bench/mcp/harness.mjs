// Drives one MCP server over stdio: handshake, then N sequential tools/list
// requests, each sent after the previous answer arrived. Prints one JSON line
// with the wall time of the loop and the server's peak resident memory.
//   node harness.mjs N OUT_TOOLS_FILE|- COMMAND [ARGS...]
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';

const [count, toolsOut, command, ...args] = process.argv.slice(2);
const n = Number(count);
const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'] });
let buffer = '';
let waiting = null;
child.stdout.setEncoding('utf8');
child.stdout.on('data', (chunk) => {
  buffer += chunk;
  let nl;
  while ((nl = buffer.indexOf('\n')) >= 0) {
    const line = buffer.slice(0, nl);
    buffer = buffer.slice(nl + 1);
    const w = waiting;
    waiting = null;
    w?.(line);
  }
});
const request = (id, method, params) => new Promise((resolve) => {
  waiting = resolve;
  child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id, method, params }) + '\n');
});
const peakKiB = () => {
  const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'));
  return m ? Number(m[1]) : -1;
};

await request(0, 'initialize', { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'bench', version: '1' } });
child.stdin.write(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }) + '\n');
let last = '';
const start = process.hrtime.bigint();
for (let i = 1; i <= n; i++) last = await request(i, 'tools/list', {});
const ms = Number(process.hrtime.bigint() - start) / 1e6;
const parsed = JSON.parse(last);
if (!parsed.result || parsed.result.tools.length !== 5) throw new Error('unexpected answer: ' + last.slice(0, 200));
if (toolsOut !== '-') writeFileSync(toolsOut, JSON.stringify(parsed.result.tools));
const peak = peakKiB();
child.stdin.end();
await new Promise((resolve) => child.on('exit', resolve));
console.log(JSON.stringify({ ms, per_call_us: (ms * 1000) / n, peak_rss_kib: peak }));
