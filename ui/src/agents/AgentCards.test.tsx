import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { AgentStatus } from "../backend/types";
import { AgentCardsView } from "./AgentCards";
import { createAgentsStore, type AgentsState } from "./agentsStore";

const status = (over: Partial<AgentStatus>): AgentStatus => ({
  claudeInstalled: true,
  claudeVersion: "2.1.177 (Claude Code)",
  connected: false,
  installUrl: "https://example.com/install",
  ...over,
});

function render(state: Partial<AgentsState>) {
  const store = createAgentsStore(() => new Promise(() => {}));
  store.setState({ loading: false, ...state });
  // Rendering on the server reads a store's initial state.
  store.getInitialState = store.getState;
  return renderToStaticMarkup(<AgentCardsView store={store} />)
    .replace(/<[^>]+>/g, " ")
    .replace(/&#x27;/g, "'")
    .replace(/\s+/g, " ");
}

describe("Claude Code card", () => {
  it.each<[string, Partial<AgentsState>, string[], string[]]>([
    [
      "a failed disconnect, still connected",
      { status: status({ connected: true }), error: "claude mcp remove failed" },
      ["Connected.", "Disconnect", "claude mcp remove failed"],
      ["Connect "],
    ],
    [
      "a failed connect",
      { status: status({}), error: "could not run claude: Permission denied" },
      ["Connect", "Found 2.1.177 (Claude Code)", "could not run claude: Permission denied"],
      ["Connected."],
    ],
    [
      "Claude Code missing",
      { status: status({ claudeInstalled: false, claudeVersion: null }) },
      ["Claude Code isn't installed. Install it, then connect from here.", "Install Claude Code"],
      ["Connect"],
    ],
    [
      "an unreadable skill",
      { status: status({}), skillStatusError: "Could not read /h/SKILL.md: Is a directory" },
      ["Claude Code review skill unavailable", "Tavro could not resolve or inspect the skill file.", "Could not read /h/SKILL.md: Is a directory"],
      [],
    ],
    ["a pending connect", { status: status({}), pending: true }, ["Connecting…"], []],
    ["no sidecar", { status: status({}), sidecarPath: null }, ["Claude Code", "Codex"], ["Other"]],
    [
      "a sidecar",
      { status: status({}), sidecarPath: "/opt/tavro/tavro-mcp" },
      ["Other", "Using another MCP client? Add this to its config.", "/opt/tavro/tavro-mcp", "Copy config"],
      [],
    ],
  ])("%s", (_what, state, shown, hidden) => {
    const text = render(state);
    for (const t of shown) expect(text).toContain(t);
    for (const t of hidden) expect(text).not.toContain(t);
  });
});
