import { describe, expect, it } from "vitest";
import { createMockBackend } from "../../backend/mockIpc";
import type { AgentStatus, Backend, ClaudeSkillStatus, CodexStatus } from "../../backend/types";
import { configuredAgents } from "./configuredAgents";

type Answer<T> = Partial<T> | "fails";

function backend(claude: Answer<AgentStatus>, skill: Answer<ClaudeSkillStatus>, codex: Answer<CodexStatus>): Backend {
  const base = createMockBackend({ instant: true });
  const answer =
    <T>(real: () => Promise<T>, over: Answer<T>) =>
    async (): Promise<T> => {
      if (over === "fails") throw "status failed";
      return { ...(await real()), ...over };
    };
  return {
    ...base,
    agentStatus: answer(base.agentStatus, claude),
    claudeSkillStatus: answer(base.claudeSkillStatus, skill),
    codexStatus: answer(base.codexStatus, codex),
  };
}

const CLAUDE = { name: "Claude Code", command: "/tavro-review" };
const CODEX = { name: "Codex", command: "$tavro" };

describe("configured agents", () => {
  it.each([
    ["both connected with their skills", { connected: true }, { state: "installed" }, { connected: true, skillState: "installed" }, [CLAUDE, CODEX]],
    ["Claude connected without its skill", { connected: true }, { state: "notInstalled" }, { connected: false }, []],
    ["Claude's skill without the connection", { connected: false }, { state: "installed" }, { connected: false }, []],
    ["Codex connected with a foreign skill", { connected: false }, { state: "installed" }, { connected: true, skillState: "foreign" }, []],
    ["a failed Claude status leaves Codex", "fails", { state: "installed" }, { connected: true, skillState: "installed" }, [CODEX]],
    ["a failed Codex status leaves Claude", { connected: true }, { state: "installed" }, "fails", [CLAUDE]],
  ] as Array<[string, Answer<AgentStatus>, Answer<ClaudeSkillStatus>, Answer<CodexStatus>, unknown[]]>)("%s", async (_name, claude, skill, codex, want) => {
    expect(await configuredAgents(backend(claude, skill, codex))).toEqual(want);
  });
});
