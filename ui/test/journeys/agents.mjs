// Journeys through the agent setup cards of the settings screen, written once
// for every engine (adapters: see diff.mjs). A review is open when they start,
// and each ends back on it. `fixture` holds:
//   claude { version }    what `claude --version` says
//   sidecar               the sidecar path the snippet must name
//   codex { version }     what `codex --version` says
//   check(step)           optional: what the engine can see besides the page (files, fake CLI logs)
//   failCodex(text)       makes the next Codex set-up fail with `text`
//   opened()              the web addresses opened in the user's browser
import assert from "node:assert/strict";
import { waitFor } from "./diff.mjs";
import { backToReview, clickText, openSettings, shot } from "./settings.mjs";

/** One card's text, its button's label and the skill card's state. */
const card = (app, id) =>
  app.run((testid) => {
    const c = document.querySelector(`[data-testid="${testid}"]`);
    const button = c?.querySelector("button");
    return (
      c && {
        text: c.textContent,
        button: button?.textContent ?? null,
        disabled: button?.disabled ?? null,
        state: c.dataset.state ?? null,
        danger: c.className.includes("border-danger"),
      }
    );
  }, id);

async function waitCard(app, id, what, test) {
  const end = Date.now() + 15000;
  let last;
  while (Date.now() < end) {
    last = await card(app, id);
    if (last && !last.disabled && test(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what} (last ${JSON.stringify(last)})`);
}

const check = (fx, step) => fx.check?.(step);

export const agentJourneys = [
  [
    "Claude Code: Connect registers the sidecar, the skill installs, the snippet names the sidecar; Disconnect",
    async (app, fx) => {
      await openSettings(app);
      const first = await waitCard(app, "claude-card", "the Claude Code card", (c) => c.button === "Connect");
      assert.match(
        first.text,
        new RegExp(`^Let Claude Code open diffs here and read your review comments\\.ConnectFound ${fx.claude.version.replace(/[()]/g, "\\$&")}$`),
      );
      const skill = await waitCard(app, "skill-card", "the skill card", (c) => c.state === "notInstalled");
      assert.equal(skill.button, "Install /tavro-review");
      assert.match(skill.text, /^Claude Code review skill\. Install \/tavro-review so Claude Code can open the current change for review\./);
      const snippet = await app.run(() => JSON.parse(document.querySelector('[data-testid="mcp-snippet"]').textContent));
      assert.deepEqual(snippet, { mcpServers: { tavro: { command: fx.sidecar, args: [] } } });

      await clickText(app, "Connect", '[data-testid="claude-card"]');
      const connected = await waitCard(app, "claude-card", "Connected.", (c) => c.button === "Disconnect");
      assert.equal(connected.text, `Connected. Claude Code opens diffs in Tavro and reads your comments.${fx.claude.version}Disconnect`);
      await check(fx, "connected");

      await clickText(app, "Install /tavro-review", '[data-testid="skill-card"]');
      const installed = await waitCard(app, "skill-card", "the skill installed", (c) => c.state === "installed");
      assert.equal(installed.button, "Uninstall");
      assert.match(installed.text, /The \/tavro-review skill and its MCP server are ready in new Claude Code sessions\.UninstallInstalled file:/);
      await check(fx, "skill installed");
      await shot(app, "agents-connected", '[data-testid="skill-card"]');

      await clickText(app, "Disconnect", '[data-testid="claude-card"]');
      await waitCard(app, "claude-card", "disconnected", (c) => c.button === "Connect");
      const after = await waitCard(app, "skill-card", "the skill without its server", (c) => c.button === "Set up MCP server");
      assert.match(after.text, /The \/tavro-review skill is installed, but its MCP server still needs setup\./);
      await check(fx, "disconnected");
      await backToReview(app);
    },
  ],
  [
    "Codex: an existing skill is backed up and replaced; Disconnect removes the set-up",
    async (app, fx) => {
      await openSettings(app);
      const foreign = await waitCard(app, "codex-card", "the Codex card", (c) => c.button === "Back up and update");
      assert.match(foreign.text, /^Existing skill found\. Back up the existing \$tavro skill, then install Tavro’s current instructions\./);
      assert.ok(foreign.text.includes(fx.codex.version));
      await clickText(app, "Back up and update", '[data-testid="codex-card"]');
      const ready = await waitCard(app, "codex-card", "Codex ready", (c) => c.button === "Disconnect");
      assert.equal(ready.text, `Ready. Use $tavro in a new Codex session.${fx.codex.version}Disconnect`);
      await check(fx, "codex ready");
      await shot(app, "agents-codex-ready", '[data-testid="codex-card"]');
      await clickText(app, "Disconnect", '[data-testid="codex-card"]');
      const off = await waitCard(app, "codex-card", "Codex not set up", (c) => c.button === "Set up Codex");
      assert.match(off.text, /^Not set up\. Install the Tavro MCP server and review skill\./);
      await check(fx, "codex off");
      await backToReview(app);
    },
  ],
  [
    "Codex: a failed set-up shows its sentence, with the raw failure as the box's title",
    async (app, fx) => {
      const raw = "Error: failed to write config: Permission denied (os error 13)";
      await fx.failCodex(raw);
      await openSettings(app);
      await waitCard(app, "codex-card", "the Codex card", (c) => c.button === "Set up Codex");
      await clickText(app, "Set up Codex", '[data-testid="codex-card"]');
      const alert = await waitFor(app, "the Codex failure", () => {
        const a = document.querySelector('[data-testid="codex-card"] [role="alert"]');
        return a && { text: a.textContent, title: a.title };
      });
      assert.deepEqual(alert, {
        text: "Tavro does not have permission to update the Codex setup. Check the skill file permissions and try again.",
        title: raw,
      });
      await shot(app, "agents-codex-failed", '[data-testid="codex-card"]');
      await fx.failCodex(null);
      await backToReview(app);
    },
  ],
];

/** A skill file Tavro did not write: the engine answers the confirmation Cancel, then OK. */
export const foreignSkillJourneys = [
  [
    "a foreign skill: the danger card asks first; Cancel leaves the file, OK backs it up and installs",
    async (app, fx) => {
      await openSettings(app);
      const foreign = await waitCard(app, "skill-card", "the foreign skill", (c) => c.state === "foreign");
      assert.equal(foreign.button, "Back up and install");
      assert.ok(foreign.danger, "the card is tinted as danger");
      assert.match(
        foreign.text,
        /A tavro-review skill not owned by Tavro already exists\. Tavro won't touch it unless you ask\.Back up and installExisting file:/,
      );
      await shot(app, "agents-foreign-skill", '[data-testid="skill-card"]');

      await clickText(app, "Back up and install", '[data-testid="skill-card"]');
      await new Promise((r) => setTimeout(r, 500));
      assert.equal((await waitCard(app, "skill-card", "the foreign skill kept", () => true)).state, "foreign");
      await check(fx, "foreign kept");

      await clickText(app, "Back up and install", '[data-testid="skill-card"]');
      await waitCard(app, "skill-card", "the skill replaced", (c) => c.state === "installed");
      await check(fx, "foreign replaced");
      await backToReview(app);
    },
  ],
];

export const missingClaudeJourneys = [
  [
    "Claude Code missing: the card says so, and its link opens the install page in the browser",
    async (app, fx) => {
      await openSettings(app);
      const missing = await waitCard(app, "claude-card", "the missing Claude Code", (c) => c.text.startsWith("Claude Code isn't installed."));
      assert.equal(missing.text, "Claude Code isn't installed. Install it, then connect from here.Install Claude Code");
      const href = await app.run(() => document.querySelector('[data-testid="claude-card"] a').href);
      assert.match(href, /^https:\/\//);
      await shot(app, "agents-claude-missing", '[data-testid="claude-card"]');
      await clickText(app, "Install Claude Code", '[data-testid="claude-card"]', "a");
      const end = Date.now() + 10000;
      while (!(await fx.opened()).includes(href) && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
      assert.deepEqual(await fx.opened(), [href]);
      await backToReview(app);
    },
  ],
];
