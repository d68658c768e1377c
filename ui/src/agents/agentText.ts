// What the agent setup cards say and offer for each state the back end reports.
import type { CodexStatus, InstallState } from "../backend/types";

export type SkillAction = "install" | "replace" | "uninstall";

export interface SkillCardText {
  sentence: string;
  fileLabel: string;
  button: string;
  busy: string;
  primary: boolean;
  action: SkillAction;
}

/** The Claude Code skill card for a file state and the MCP registration's state. */
export function skillCardText(state: InstallState, connected: boolean): SkillCardText {
  const install = { busy: "Installing…", primary: true, action: "install" as const };
  switch (state) {
    case "installed":
      return connected
        ? {
            sentence: "The /tavro-review skill and its MCP server are ready in new Claude Code sessions.",
            fileLabel: "Installed file:",
            button: "Uninstall",
            busy: "Uninstalling…",
            primary: false,
            action: "uninstall",
          }
        : {
            ...install,
            sentence: "The /tavro-review skill is installed, but its MCP server still needs setup.",
            fileLabel: "Installed file:",
            button: "Set up MCP server",
          };
    case "foreign":
      return {
        ...install,
        sentence: "A tavro-review skill not owned by Tavro already exists. Tavro won't touch it unless you ask.",
        fileLabel: "Existing file:",
        button: "Back up and install",
        primary: false,
        action: "replace",
      };
    case "modified":
      return {
        ...install,
        sentence: "This Tavro skill was edited or damaged. Reinstalling preserves it in a new backup file.",
        fileLabel: "File to modify:",
        button: "Reinstall",
      };
    case "differentVersion":
      return {
        ...install,
        sentence: "This skill uses an older template. Updating preserves the current file in a new backup.",
        fileLabel: "File to modify:",
        button: "Update",
      };
    case "notInstalled":
      return {
        ...install,
        sentence: "Install /tavro-review so Claude Code can open the current change for review.",
        fileLabel: "File to modify:",
        button: "Install /tavro-review",
      };
  }
}

/** The note under the skill's path while the old /tavro command file is still there. */
export function legacyCommandNote(state: InstallState): string {
  return state === "installed"
    ? "An old /tavro command is still here and no longer used. Reinstalling removes it."
    : "Installing also removes the old /tavro command, backing up any edits:";
}

/** The confirmation asked before a skill that Tavro did not write is backed up and replaced. */
export function replaceSkillQuestion(path: string) {
  return {
    message: `Back up ${path} without overwriting any existing backup, then install Tavro's skill?`,
    options: { title: "Replace tavro-review skill", kind: "warning" as const },
  };
}

export interface CodexCardText {
  ready: boolean;
  headline: string;
  sentence: string;
  button: string;
  action: "connect" | "disconnect";
}

/** The Codex card for an installed Codex: the first row that matches decides. */
export function codexCardText(status: Pick<CodexStatus, "connected" | "skillState">): CodexCardText {
  const connect = (headline: string, sentence: string, button: string): CodexCardText => ({ ready: false, headline, sentence, button, action: "connect" });
  if (status.connected && status.skillState === "installed") {
    return { ready: true, headline: "Ready.", sentence: "Use $tavro in a new Codex session.", button: "Disconnect", action: "disconnect" };
  }
  switch (status.skillState) {
    case "differentVersion":
      return connect("Update available.", "Update the $tavro instructions while preserving the previous file.", "Update Codex");
    case "modified":
      return connect("Skill changed.", "Repair the $tavro instructions; Tavro will back up the edited copy first.", "Repair Codex");
    case "foreign":
      return connect("Existing skill found.", "Back up the existing $tavro skill, then install Tavro’s current instructions.", "Back up and update");
  }
  return status.connected
    ? connect("Skill missing.", "Install the $tavro review skill.", "Set up Codex")
    : connect("Not set up.", "Install the Tavro MCP server and review skill.", "Set up Codex");
}

/** A Codex failure in words; the raw text goes into the box's hover title. */
export function codexFailureSentence(text: string): string {
  if (text.includes("symbolic link")) return "The existing $tavro skill is a symbolic link, so Tavro left it untouched.";
  if (text.toLowerCase().includes("permission")) {
    return "Tavro does not have permission to update the Codex setup. Check the skill file permissions and try again.";
  }
  return "Codex setup didn’t finish. Your existing skill was preserved; try again after checking that Codex is available.";
}

/** The configuration another MCP client needs to start the sidecar. */
export function mcpSnippet(sidecarPath: string): string {
  return JSON.stringify({ mcpServers: { tavro: { command: sidecarPath, args: [] } } }, null, 2);
}
