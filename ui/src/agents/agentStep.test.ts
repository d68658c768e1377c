import { describe, expect, it } from "vitest";
import type { AgentStatus, ClaudeSkillStatus, InstallState } from "../backend/types";
import { agentRequests, agentStepCopy, askClaudeInstalled } from "./agentStep";

const status = (connected: boolean): AgentStatus => ({ claudeInstalled: true, claudeVersion: "2.0", connected, installUrl: "https://example.com" });
const skill = (state: InstallState): ClaudeSkillStatus => ({
  state,
  targetPath: "/h/.claude/skills/tavro-review/SKILL.md",
  installedVersion: null,
  currentVersion: "2",
  legacyCommandPath: null,
});

describe("agent step", () => {
  // state, connected, headline, button, file label, what the button sends
  it.each([
    ["installed", true, "Finish connecting Claude Code", "Continue", "Installed file:", { connect: false, installSkill: false }],
    ["installed", false, "Finish connecting Claude Code", "Connect Claude Code", "Installed file:", { connect: true, installSkill: false }],
    ["differentVersion", true, "Update /tavro-review", "Connect and update /tavro-review", "File to modify:", { connect: false, installSkill: true }],
    ["modified", false, "Repair /tavro-review", "Connect and reinstall /tavro-review", "File to modify:", { connect: true, installSkill: true }],
    ["foreign", true, "Keep your existing tavro-review skill", "Continue", "Existing file:", { connect: false, installSkill: false }],
    ["foreign", false, "Keep your existing tavro-review skill", "Connect Claude Code", "Existing file:", { connect: true, installSkill: false }],
    ["notInstalled", false, "Using Claude Code?", "Connect and install /tavro-review", "File to modify:", { connect: true, installSkill: true }],
  ] as const)("%s, connected %s", (state, connected, headline, button, fileLabel, requests) => {
    const copy = agentStepCopy(state, connected);
    expect([copy.headline, copy.button, copy.fileLabel]).toEqual([headline, button, fileLabel]);
    expect(agentRequests(status(connected), skill(state))).toEqual(requests);
  });

  it("without a skill status asks to install but sends only the connection", () => {
    expect(agentStepCopy(null, false).headline).toBe("Using Claude Code?");
    expect(agentRequests(status(false), null)).toEqual({ connect: true, installSkill: false });
    expect(agentRequests(null, null)).toEqual({ connect: true, installSkill: false });
  });
});

describe("the Claude Code question", () => {
  const never = () => new Promise<AgentStatus>(() => {});
  it.each([
    ["an answer", () => Promise.resolve(status(false)), true],
    ["a failure", () => Promise.reject("claude: not found"), false],
    ["no answer in time", never, false],
  ] as const)("%s", async (_, ask, installed) => {
    const s = async () => ({ ...(await ask()), claudeInstalled: true });
    expect(await askClaudeInstalled(s, 20)).toBe(installed);
  });
});
