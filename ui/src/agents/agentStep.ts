// The onboarding's agent step: what it says for each skill state and what it sends.
import type { AgentStatus, ClaudeSkillStatus, InstallState } from "../backend/types";

export interface AgentStepCopy {
  headline: string;
  text: string;
  button: string;
  /** The label of the file box. */
  fileLabel: string;
}

const CONNECT = "Connect Claude Code";
const CONTINUE = "Continue";

/** The step's texts for the skill's state (none when its status is unknown) and the connection. */
export function agentStepCopy(state: InstallState | null, connected: boolean): AgentStepCopy {
  const connectOr = connected ? CONTINUE : CONNECT;
  switch (state) {
    case "installed":
      return {
        headline: "Finish connecting Claude Code",
        text: "/tavro-review is already installed. Connect the Tavro MCP server so it can open the current change.",
        button: connectOr,
        fileLabel: "Installed file:",
      };
    case "differentVersion":
      return {
        headline: "Update /tavro-review",
        text: "Connect the Tavro MCP server and update the /tavro-review skill. The existing file will be preserved in a new backup.",
        button: "Connect and update /tavro-review",
        fileLabel: "File to modify:",
      };
    case "modified":
      return {
        headline: "Repair /tavro-review",
        text: "Connect the Tavro MCP server and reinstall /tavro-review. Your edited file will be preserved in a new backup.",
        button: "Connect and reinstall /tavro-review",
        fileLabel: "File to modify:",
      };
    case "foreign":
      return {
        headline: "Keep your existing tavro-review skill",
        text: "Connect the Tavro MCP server without changing your existing tavro-review skill. You can resolve the conflict later in Settings.",
        button: connectOr,
        fileLabel: "Existing file:",
      };
    default:
      return {
        headline: "Using Claude Code?",
        text: "Connect the Tavro MCP server and install /tavro-review so a fresh Claude session can open the current change here for review.",
        button: "Connect and install /tavro-review",
        fileLabel: "File to modify:",
      };
  }
}

export interface AgentRequests {
  connect: boolean;
  installSkill: boolean;
}

/** What the primary button must ask for: nothing already done, nothing over a file Tavro does not own. */
export function agentRequests(status: AgentStatus | null, skill: ClaudeSkillStatus | null): AgentRequests {
  return {
    connect: !status?.connected,
    installSkill: skill !== null && skill.state !== "installed" && skill.state !== "foreign",
  };
}

export const CLAUDE_QUESTION_MS = 1500;

/** Whether Claude Code is installed; false on a failure or when no answer comes in time, so onboarding never waits on it. */
export function askClaudeInstalled(status: () => Promise<AgentStatus>, timeoutMs = CLAUDE_QUESTION_MS): Promise<boolean> {
  const answer = status().then(
    (s) => s.claudeInstalled,
    () => false,
  );
  const late = new Promise<boolean>((resolve) => setTimeout(() => resolve(false), timeoutMs));
  return Promise.race([answer, late]);
}
