import { describe, expect, it } from "vitest";
import type { InstallState } from "../backend/types";
import { codexCardText, codexFailureSentence, legacyCommandNote, mcpSnippet, skillCardText } from "./agentText";

describe("Claude Code skill card", () => {
  it.each<[InstallState, boolean, string, string, string, boolean, string]>([
    [
      "installed",
      true,
      "The /tavro-review skill and its MCP server are ready in new Claude Code sessions.",
      "Installed file:",
      "Uninstall",
      false,
      "uninstall",
    ],
    [
      "installed",
      false,
      "The /tavro-review skill is installed, but its MCP server still needs setup.",
      "Installed file:",
      "Set up MCP server",
      true,
      "install",
    ],
    [
      "foreign",
      true,
      "A tavro-review skill not owned by Tavro already exists. Tavro won't touch it unless you ask.",
      "Existing file:",
      "Back up and install",
      false,
      "replace",
    ],
    [
      "modified",
      false,
      "This Tavro skill was edited or damaged. Reinstalling preserves it in a new backup file.",
      "File to modify:",
      "Reinstall",
      true,
      "install",
    ],
    [
      "differentVersion",
      true,
      "This skill uses an older template. Updating preserves the current file in a new backup.",
      "File to modify:",
      "Update",
      true,
      "install",
    ],
    [
      "notInstalled",
      false,
      "Install /tavro-review so Claude Code can open the current change for review.",
      "File to modify:",
      "Install /tavro-review",
      true,
      "install",
    ],
  ])("%s (connected %s)", (state, connected, sentence, fileLabel, button, primary, action) => {
    expect(skillCardText(state, connected)).toMatchObject({ sentence, fileLabel, button, primary, action });
  });

  it("says Uninstalling… only for the uninstall button, Installing… for every other", () => {
    expect(skillCardText("installed", true).busy).toBe("Uninstalling…");
    for (const state of ["installed", "foreign", "modified", "differentVersion", "notInstalled"] as const) {
      expect(skillCardText(state, false).busy).toBe("Installing…");
    }
  });

  it.each<[InstallState, string]>([
    ["installed", "An old /tavro command is still here and no longer used. Reinstalling removes it."],
    ["notInstalled", "Installing also removes the old /tavro command, backing up any edits:"],
    ["modified", "Installing also removes the old /tavro command, backing up any edits:"],
  ])("the legacy command note for %s", (state, note) => {
    expect(legacyCommandNote(state)).toBe(note);
  });
});

describe("Codex card", () => {
  it.each<[boolean, InstallState, string, string, string, string]>([
    [true, "installed", "Ready.", "Use $tavro in a new Codex session.", "Disconnect", "disconnect"],
    [true, "differentVersion", "Update available.", "Update the $tavro instructions while preserving the previous file.", "Update Codex", "connect"],
    [false, "modified", "Skill changed.", "Repair the $tavro instructions; Tavro will back up the edited copy first.", "Repair Codex", "connect"],
    [
      true,
      "foreign",
      "Existing skill found.",
      "Back up the existing $tavro skill, then install Tavro’s current instructions.",
      "Back up and update",
      "connect",
    ],
    [true, "notInstalled", "Skill missing.", "Install the $tavro review skill.", "Set up Codex", "connect"],
    [false, "installed", "Not set up.", "Install the Tavro MCP server and review skill.", "Set up Codex", "connect"],
    [false, "notInstalled", "Not set up.", "Install the Tavro MCP server and review skill.", "Set up Codex", "connect"],
  ])("connected %s with a %s skill", (connected, skillState, headline, sentence, button, action) => {
    expect(codexCardText({ connected, skillState })).toEqual({ ready: action === "disconnect", headline, sentence, button, action });
  });

  it.each([
    [
      "cannot update /h/.agents/skills/tavro/SKILL.md because it is a symbolic link",
      "The existing $tavro skill is a symbolic link, so Tavro left it untouched.",
    ],
    ["symbolic link refused: Permission denied", "The existing $tavro skill is a symbolic link, so Tavro left it untouched."],
    [
      "could not back up a to b: PERMISSION denied (os error 13)",
      "Tavro does not have permission to update the Codex setup. Check the skill file permissions and try again.",
    ],
    ["codex mcp add failed", "Codex setup didn’t finish. Your existing skill was preserved; try again after checking that Codex is available."],
  ])("the failure %j reads as a sentence", (text, sentence) => {
    expect(codexFailureSentence(text)).toBe(sentence);
  });
});

describe("MCP snippet", () => {
  it("names the sidecar as JSON, a Windows path's backslashes doubled", () => {
    expect(mcpSnippet("/opt/tavro/tavro-mcp")).toBe(
      '{\n  "mcpServers": {\n    "tavro": {\n      "command": "/opt/tavro/tavro-mcp",\n      "args": []\n    }\n  }\n}',
    );
    expect(mcpSnippet("C:\\Program Files\\Tavro\\tavro-mcp.exe")).toContain('"command": "C:\\\\Program Files\\\\Tavro\\\\tavro-mcp.exe"');
  });
});
