// The agent setup cards in the real window against the real back end, with
// fake `claude`, `codex` and `xdg-open` first on PATH and a HOME of the
// test's own: connect and install write the agent files and call the fakes.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import { agentJourneys, foreignSkillJourneys, missingClaudeJourneys } from "../journeys/agents.mjs";
import { fakeTools } from "./support/fakeTools.mjs";
import { buildDir, makeRepo, startJourney, windowMissing } from "./support/journey.mjs";
import { windowApp } from "./support/windowApp.mjs";

const sidecar = join(buildDir, "bin", "tavro-mcp");
const FOREIGN = "---\nname: tavro\ndescription: my own notes\n---\nWritten by hand.\n";
const claudeSkill = (home) => join(home, ".claude", "skills", "tavro-review", "SKILL.md");
const codexSkill = (home) => join(home, ".agents", "skills", "tavro", "SKILL.md");
const read = (file) => (existsSync(file) ? readFileSync(file, "utf8") : null);

function writeFile(file, text) {
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, text);
}

/** A window on a small review, with `tools` on PATH and `setup(home)` run before start. */
function agentsSuite(name, { tools: names, setup, env = {} }, journeys, checks = {}) {
  describe(name, { skip: windowMissing() ?? false }, () => {
    let j, repo, tools, app;
    before(async () => {
      repo = makeRepo({ "a.txt": "one\n" }, { "a.txt": "two\n" });
      tools = fakeTools({ tools: names });
      j = await startJourney({ recent: [repo.dir], env: { ...tools.env, ...env }, setup });
      app = windowApp(j);
      await j.openRecent(repo.name);
      await j.waitForRows();
    });
    after(async () => {
      await j?.close();
      repo?.remove();
      tools?.remove();
    });

    const fixture = {
      claude: { version: "2.1.177 (Claude Code)" },
      codex: { version: "codex-cli 0.146.0" },
      sidecar,
      check: (step) => checks[step]?.(j.home, (tool) => tools.runs(j.home, tool)),
      failCodex: async (text) => {
        const file = join(j.home, "codex-fail");
        if (text) writeFileSync(file, text);
        else rmSync(file, { force: true });
      },
      opened: async () => tools.runs(j.home, "xdg-open"),
    };
    for (const [title, journey] of journeys) {
      it(title, async () => {
        await journey(app, fixture);
      });
    }
  });
}

agentsSuite(
  "agent setup in the window",
  {
    tools: ["claude", "codex", "xdg-open"],
    setup: (home) => writeFile(codexSkill(home), FOREIGN),
  },
  agentJourneys,
  {
    connected(home, runs) {
      assert.ok(runs("claude").includes(`mcp add --scope user tavro ${sidecar}`));
      assert.equal(read(join(home, "claude-mcp")), sidecar);
    },
    "skill installed"(home) {
      assert.match(read(claudeSkill(home)), /tavro/);
    },
    disconnected(home, runs) {
      assert.ok(runs("claude").includes("mcp remove --scope user tavro"));
      assert.equal(read(join(home, "claude-mcp")), null);
      assert.notEqual(read(claudeSkill(home)), null, "disconnecting leaves the skill file");
    },
    "codex ready"(home, runs) {
      assert.ok(runs("codex").includes(`mcp add tavro -- ${sidecar}`));
      assert.equal(read(codexSkill(home) + ".bak"), FOREIGN, "the hand-written skill is backed up");
      assert.notEqual(read(codexSkill(home)), FOREIGN);
    },
    "codex off"(home, runs) {
      assert.ok(runs("codex").includes("mcp remove tavro"));
      assert.equal(read(codexSkill(home)), null);
      assert.equal(read(codexSkill(home) + ".bak"), FOREIGN);
    },
  },
);

agentsSuite(
  "a foreign Claude Code skill in the window",
  {
    tools: ["claude", "codex"],
    setup: (home) => writeFile(claudeSkill(home), FOREIGN),
    // The native message box, answered Cancel and then OK.
    env: { TAVRO_TEST_DIALOG_MESSAGE: "cancel,ok" },
  },
  foreignSkillJourneys,
  {
    "foreign kept"(home, runs) {
      assert.equal(read(claudeSkill(home)), FOREIGN);
      assert.equal(read(claudeSkill(home) + ".bak"), null);
      assert.ok(!runs("claude").some((r) => r.startsWith("mcp add")), "nothing is registered");
    },
    "foreign replaced"(home) {
      assert.equal(read(claudeSkill(home) + ".bak"), FOREIGN);
      assert.notEqual(read(claudeSkill(home)), FOREIGN);
    },
  },
);

agentsSuite("Claude Code missing in the window", { tools: ["codex", "xdg-open"] }, missingClaudeJourneys);
