// The official MCP client drives tavro-mcp over stdio.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync, realpathSync } from 'node:fs';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import { connect, scratch, makeRepo, makeSlow, textOf, logOf, UNSUPPORTED } from './helpers.js';

const dialect = 'https://json-schema.org/draft/2020-12/schema';
const optionalText = (description) => ({ default: null, description, type: ['string', 'null'] });

const schemas = {
  check_inbox: { properties: {}, type: 'object' },
  get_review_state: {
    $schema: dialect,
    properties: { path: { description: 'Absolute path to the repository whose review state you want.', type: 'string' } },
    required: ['path'],
    type: 'object',
  },
  open_diff: {
    $defs: {
      SourceArg: {
        properties: {
          base: optionalText('Base ref for kind "range".'),
          head: optionalText('Head ref for kind "range".'),
          kind: { description: 'One of: "workingTree", "commit", "range", "branchVsBase".', type: 'string' },
          rev: optionalText('Commit-ish for kind "commit".'),
        },
        required: ['kind'],
        type: 'object',
      },
    },
    $schema: dialect,
    properties: {
      path: { description: 'Absolute path to the repository (or a file inside it) to review.', type: 'string' },
      source: {
        anyOf: [{ $ref: '#/$defs/SourceArg' }, { type: 'null' }],
        description: 'What to show. Defaults to the working tree when omitted.',
      },
    },
    required: ['path'],
    type: 'object',
  },
  tavro_reply: {
    $defs: {
      ReplyStatus: {
        description: 'Status an agent reports back through the channel reply tool.',
        enum: ['received', 'working', 'completed', 'error'],
        type: 'string',
      },
    },
    $schema: dialect,
    properties: {
      detail: optionalText("Optional human-readable detail (what you changed, or why you're blocked)."),
      message_id: optionalText(
        "The message_id from the channel notification you're acknowledging, so the\nreviewer's app can correlate this reply to their comment."),
      status: { $ref: '#/$defs/ReplyStatus', description: 'One of: received, working, completed, error.' },
    },
    required: ['status'],
    type: 'object',
  },
  wait_for_comment: { $schema: dialect, type: 'object' },
};

async function rpcError(promise) {
  const err = await promise.then(() => null, (e) => e);
  assert.ok(err instanceof McpError, `expected a JSON-RPC error, got ${err}`);
  return err;
}

test('handshake: capabilities, server info and instructions', async (t) => {
  const { client } = await connect(t);
  assert.deepEqual(client.getServerCapabilities(), { experimental: { 'claude/channel': {} }, tools: {} });
  assert.deepEqual(client.getServerVersion(), { name: 'tavro-mcp', version: '0.1.0' });
  const instructions = client.getInstructions();
  assert.equal([...instructions].length, 570);
  for (const part of ['open_diff', 'wait_for_comment', 'tavro_reply', 'message_id', '<channel source="tavro" ...>',
    'received', 'working', 'completed', 'error', 'Claude Code', 'Codex']) {
    assert.ok(instructions.includes(part), part);
  }
  assert.deepEqual(await client.ping(), {});
});

test('tools/list: five tools in name order with their exact schemas', async (t) => {
  const { client } = await connect(t);
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name),
    ['check_inbox', 'get_review_state', 'open_diff', 'tavro_reply', 'wait_for_comment']);
  for (const tool of tools) {
    assert.deepEqual(Object.keys(tool), ['name', 'description', 'inputSchema']);
    assert.deepEqual(tool.inputSchema, schemas[tool.name], tool.name);
  }
  const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool.description]));
  assert.equal([...byName.open_diff].length, 526);
  assert.ok(byName.open_diff.startsWith('Open (or focus) a diff in the Tavro review app for a human to review.'));
  assert.ok(byName.open_diff.endsWith('Acknowledge every comment with tavro_reply.'));
  assert.equal([...byName.tavro_reply].length, 402);
  assert.ok(byName.tavro_reply.endsWith('Tavro renders it as the agent\'s response, not as hidden transport metadata.'));
  assert.deepEqual(await client.listTools(), { tools });
});

test('open_diff: source check, preflight and the bridge text', async (t) => {
  const { client } = await connect(t);
  const repo = makeRepo(scratch(t));
  const call = async (args) => textOf(await client.callTool({ name: 'open_diff', arguments: args }));

  assert.equal(await call({ path: repo }), UNSUPPORTED);
  assert.equal(await call({ path: join(repo, 'a.txt'), source: null }), UNSUPPORTED);
  assert.equal(await call({ path: repo, source: { kind: 'commit', rev: 'HEAD~1' } }), UNSUPPORTED);
  assert.equal(await call({ path: repo, source: { kind: 'range', base: 'HEAD~1', head: 'main' } }), UNSUPPORTED);
  assert.equal(await call({ path: repo, source: { kind: 'branchVsBase', base: 'main' } }), UNSUPPORTED);

  assert.equal(await call({ path: repo, source: { kind: 'Range' } }), 'Invalid source: unknown source.kind "Range"');
  assert.equal(await call({ path: repo, source: { kind: 'say "hi"\n' } }),
    'Invalid source: unknown source.kind "say \\"hi\\"\\n"');
  assert.equal(await call({ path: repo, source: { kind: 'commit', base: 'main' } }),
    'Invalid source: source.kind "commit" requires "rev"');
  assert.equal(await call({ path: repo, source: { kind: 'range', base: 'main' } }),
    'Invalid source: source.kind "range" requires "base" and "head"');
  assert.equal(await call({ path: repo, source: { kind: 'branchVsBase' } }),
    "Tavro couldn't open that diff: branchVsBase requires a base ref");
  assert.equal(await call({ path: repo, source: { kind: 'commit', rev: 'nope' } }),
    "Tavro couldn't open that diff: could not resolve ref nope to a commit");
  const outside = scratch(t);
  mkdirSync(join(outside, 'dir'));
  assert.equal(await call({ path: join(outside, 'dir') }),
    `Tavro couldn't open that diff: ${realpathSync(outside)}/dir is not inside a Git repository`);
  assert.equal(await call({ path: join(outside, 'missing') }),
    `Tavro couldn't open that diff: could not resolve path ${join(outside, 'missing')}: No such file or directory`);
});

test('the other tools answer their texts', async (t) => {
  const { client, home } = await connect(t);
  const call = async (name, args) => textOf(await client.callTool({ name, arguments: args }));
  const repo = makeRepo(scratch(t));
  await call('open_diff', { path: repo });

  assert.equal(await call('get_review_state', { path: '' }), UNSUPPORTED);
  assert.equal(await call('check_inbox', { anything: [1, 2] }), 'Open a diff with open_diff before checking the inbox.');
  assert.equal(await call('check_inbox'), 'Open a diff with open_diff before checking the inbox.');
  assert.equal(await call('wait_for_comment', { timeout: 30 }),
    'Open a diff with open_diff before waiting for reviewer comments.');

  const noId = ' (no message_id given, so it can\'t be shown next to a specific comment \u2014 echo the message_id '
    + 'from the channel message next time)';
  const notDelivered = ` \u2014 recorded, but not delivered to the Tavro app (${UNSUPPORTED}).`;
  assert.equal(await call('tavro_reply', { status: 'working' }), 'Acknowledged: status=working' + noId);
  assert.equal(await call('tavro_reply', { status: 'completed', message_id: 'm-1', detail: 'Fixed "it"' }),
    'Acknowledged: status=completed, message_id=m-1, detail="Fixed \\"it\\""' + notDelivered);
  assert.equal(await call('tavro_reply', { status: 'received', messageId: '', detail: '' }),
    'Acknowledged: status=received, message_id=' + notDelivered);
  await client.close();
  const log = logOf(home);
  assert.match(log, / INFO tavro_mcp::server: tavro_reply status=working message_id=\(none\)\n/);
  assert.match(log, / INFO tavro_mcp::server: tavro_reply status=completed message_id=m-1\n/);
  assert.doesNotMatch(log, /Fixed/);
});

test('protocol errors are -32602 with the decoding text', async (t) => {
  const { client } = await connect(t);
  const cases = [
    [{ name: 'Open_Diff', arguments: {} }, 'tool not found'],
    [{ name: 'open_diff ', arguments: {} }, 'tool not found'],
    [{ name: 'open_diff' }, 'failed to deserialize parameters: missing field `path`'],
    [{ name: 'open_diff', arguments: { path: null } }, 'failed to deserialize parameters: invalid type: null, expected a string'],
    [{ name: 'open_diff', arguments: { path: '/', source: 'workingTree' } },
      'failed to deserialize parameters: invalid type: string "workingTree", expected struct SourceArg'],
    [{ name: 'tavro_reply', arguments: { status: 'Working' } },
      'failed to deserialize parameters: unknown variant `Working`, expected one of `received`, `working`, `completed`, `error`'],
    [{ name: 'tavro_reply', arguments: { status: 'working', message_id: 'a', messageId: 'a' } },
      'failed to deserialize parameters: duplicate field `message_id`'],
    [{ name: 'get_review_state', arguments: { path: 5 } },
      'failed to deserialize parameters: invalid type: integer `5`, expected a string'],
  ];
  for (const [params, message] of cases) {
    const err = await rpcError(client.callTool(params));
    assert.equal(err.code, -32602, message);
    assert.equal(err.message, `MCP error -32602: ${message}`);
    assert.equal(err.data, undefined);
  }
});

test('a task-based call is refused', async (t) => {
  const { client } = await connect(t);
  const err = await rpcError(client.callTool({ name: 'check_inbox', arguments: {} }, undefined, { task: { ttl: 60000 } }));
  assert.equal(err.code, -32602);
  assert.equal(err.message, 'MCP error -32602: Tool does not support task-based invocation');
  // The session goes on.
  assert.equal(textOf(await client.callTool({ name: 'check_inbox', arguments: {} })),
    'Open a diff with open_diff before checking the inbox.');
});

test('a cancelled call gives way and the session goes on', async (t) => {
  const { client } = await connect(t);
  const repo = makeRepo(scratch(t));
  makeSlow(repo);
  const abort = new AbortController();
  const slow = client.callTool({ name: 'open_diff', arguments: { path: repo } }, undefined, { signal: abort.signal });
  // While the slow preflight runs, other calls are answered.
  const started = Date.now();
  assert.equal(textOf(await client.callTool({ name: 'get_review_state', arguments: { path: repo } })), UNSUPPORTED);
  assert.ok(Date.now() - started < 1500, 'answered while the preflight runs');
  abort.abort('changed my mind');
  await assert.rejects(slow);
  assert.equal(textOf(await client.callTool({ name: 'tavro_reply', arguments: { status: 'received' } }))
    .startsWith('Acknowledged: status=received'), true);
});

test('push or pull delivery follows the client name', async (t) => {
  for (const [name, pull] of [['Codex-MCP-Client', true], ['codex-mcp-client-2', false], ['claude-code', false]]) {
    const home = scratch(t);
    const repo = makeRepo(scratch(t));
    const sub = join(repo, 'sub');
    mkdirSync(sub);
    const { client } = await connect(t, { home, name, cwd: sub, env: { TAVRO_MCP_LOG: 'debug' } });
    await client.listTools();
    await client.close();
    const log = logOf(home);
    assert.match(log, new RegExp(`INFO tavro_mcp: tavro-mcp starting \\(socket: ${home}/\\.tavro/tavro\\.sock\\)`));
    assert.ok(log.includes(`INFO tavro_mcp: scoping review feedback to cwd repo: ${realpathSync(repo)}\n`), log);
    assert.equal(log.includes('Codex client detected; using wait_for_comment delivery'), pull, name);
    assert.equal(log.includes(
      'DEBUG tavro_mcp: not subscribed (the Tavro app bridge is not available on this platform yet); retrying'),
    !pull, name);
  }
});

test('open_diff paths are taken relative to the folder the server started in', async (t) => {
  const repo = makeRepo(scratch(t));
  mkdirSync(join(repo, 'src'));
  const { client } = await connect(t, { cwd: join(repo, 'src') });
  const call = async (path) => textOf(await client.callTool({ name: 'open_diff', arguments: { path } }));
  assert.equal(await call('.'), UNSUPPORTED);
  assert.equal(await call('../a.txt'), UNSUPPORTED);
  assert.equal(await call('missing'), "Tavro couldn't open that diff: could not resolve path missing: No such file or directory");
});
