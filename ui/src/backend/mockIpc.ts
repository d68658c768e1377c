// The fake back end: lets the UI run in an ordinary browser with demo data.
// Nothing leaves the page.
import type {
  Backend,
  FileDiff,
  Hunk,
  InboxMessage,
  ClaudeCommandStatus,
  ClaudeSkillStatus,
  CodexStatus,
  InstallState,
  Refs,
  ReplyAck,
  RepoInfo,
} from "./types";
import { demoColorschemes, demoCommitDiff, demoCommitList, demoCommits, demoImportedTheme, demoRefs, demoRepos, demoWorkingTreeDiff } from "./mockData";

const UPDATE_URL = "https://releases.tavro.dev/latest.json";
const CLAUDE_COMMAND_PATH = "/Users/demo/.claude/commands/tavro.md";
const CLAUDE_SKILL_PATH = "/Users/demo/.claude/skills/tavro-review/SKILL.md";
const CODEX_SKILL_PATH = "/Users/demo/.agents/skills/tavro/SKILL.md";
const SIDECAR_PATH = "/Applications/Tavro.app/Contents/MacOS/tavro-mcp";

/** The delivery score of a message id: its 32-bit string hash, as a fraction of 1000. */
export function feedbackScore(messageId: string): number {
  let h = 0;
  for (let i = 0; i < messageId.length; i++) h = (Math.imul(h, 31) + messageId.charCodeAt(i)) | 0;
  return (Math.abs(h) % 1000) / 1000;
}

/** Reads the page's `update` query parameter, which drives the fake updater. */
function updateParam(): string | null {
  if (typeof location === "undefined") return null;
  return new URLSearchParams(location.search).get("update");
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const latency = () => sleep(30 + Math.random() * 50);

function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/).filter((p) => p.length > 0);
  return parts.length ? parts[parts.length - 1] : "repo";
}

export interface MockOptions {
  /** Milliseconds between simulated working-tree changes. */
  changeEveryMs?: number;
  /** Turn the simulated back-end latency off (tests). */
  instant?: boolean;
  /** Overrides the page's `update` query parameter (tests). */
  update?: string | null;
  /** What `pushReviewFeedback` answers; 0 plays a review without an agent owner (nothing is acknowledged). */
  listeners?: number;
  /** The detail of the "completed" acknowledgement. */
  replyDetail?: string;
  /** Complete every message, not only those whose score passes, so a journey can count on "Done". */
  completeEvery?: boolean;
  /** Adds this many small added files to the working tree (benchmarks of long file lists). */
  extraFiles?: number;
  /** Serves this many commits instead of the demo's 30 (benchmarks of long histories). */
  commits?: number;
  /** Serves these branches and tags instead of the demo's (journeys of many refs). */
  refs?: Refs;
  /** What the folder picker answers; the first demo repository when unset. */
  pickedFolder?: string | null;
  /** Folders the fake refuses to open, as a path outside any repository is refused. */
  notRepositories?: string[];
  /**
   * Working-tree changes come only when the page calls `__tavroFakeChange`,
   * and a clean demo repository shows the demo change once its tree changed
   * (journeys of the live reload).
   */
  manualChanges?: boolean;
  /** Where agent setup starts, for journeys through the agent cards. */
  agents?: AgentOptions;
  /** Calls that fail with the given text; read at each call, so a journey can set and clear them. */
  failures?: FailureOptions;
  /** Adds a file whose line has no text, as a broken answer would (journeys of a pane that cannot be drawn). */
  malformedFile?: string;
  /** The delivered comments the inbox holds, for every review. */
  inbox?: InboxMessage[];
}

export interface FailureOptions {
  watch?: string;
  listCommits?: string;
  listRefs?: string;
  detectBaseBranch?: string;
}

export interface AgentOptions {
  claudeInstalled?: boolean;
  /** The Claude Code skill file's state. */
  skill?: InstallState;
  codexInstalled?: boolean;
  codexSkill?: InstallState;
  /** When set, Codex connect and disconnect fail with this text; read at each call, so a journey can set it later. */
  codexFailure?: string;
}

declare global {
  interface Window {
    /** Options a browser journey sets before the page's scripts run. */
    __TAVRO_FAKE__?: MockOptions;
    /** With `manualChanges`: one simulated working-tree change, while a tree is watched. */
    __tavroFakeChange?: () => void;
    /** With `manualChanges`: the file's change undone on disk, then one working-tree change. */
    __tavroFakeRevert?: (path: string) => void;
    /** With `manualChanges`: a reverted file's change back, then one working-tree change. */
    __tavroFakeRestore?: (path: string) => void;
    /** With `manualChanges`: the file moved to another path, then one working-tree change. */
    __tavroFakeRename?: (from: string, to: string) => void;
  }
}

const pageOptions = (): MockOptions => (typeof window === "undefined" ? {} : (window.__TAVRO_FAKE__ ?? {}));

function malformed(path: string): FileDiff {
  const lines = [{ kind: "add", oldNo: null, newNo: 1, content: null as unknown as string, emphasis: [] }] as Hunk["lines"];
  return {
    path,
    oldPath: null,
    status: "added",
    binary: false,
    lang: null,
    adds: 1,
    dels: 0,
    hunks: [{ header: "@@ -0,0 +1 @@", oldStart: 0, oldLines: 0, newStart: 1, newLines: 1, lines }],
  };
}

export function createMockBackend(options: MockOptions = pageOptions()): Backend {
  const changeEvery = options.changeEveryMs ?? 20_000;
  const wait = options.instant ? () => Promise.resolve() : latency;
  const update = options.update !== undefined ? options.update : updateParam();
  let simulatedChanges = 0;
  const reverted = new Set<string>();
  const renamed = new Map<string, string>();
  const failing = (call: keyof FailureOptions) => {
    const text = options.failures?.[call];
    if (text) throw text;
  };
  const history = options.commits === undefined ? demoCommits : demoCommitList(options.commits);
  const replySubscribers = new Set<(ack: ReplyAck) => void>();

  const agents = {
    claudeConnected: false,
    codexConnected: false,
    codexSkill: options.agents?.codexSkill ?? ("foreign" as InstallState),
    command: "notInstalled" as InstallState,
    skill: options.agents?.skill ?? ("notInstalled" as InstallState),
  };
  const codexFailure = () => {
    const text = options.agents?.codexFailure;
    if (text) throw text;
  };

  const refusal = (verb: "overwrite" | "remove", path: string) => `Refusing to ${verb} ${path} because it was not installed by Tavro.`;

  async function installFile(which: "command" | "skill", path: string, replace: boolean) {
    await wait();
    if (!replace && agents[which] === "foreign") throw refusal("overwrite", path);
    agents[which] = "installed";
    if (which === "skill") agents.command = "notInstalled";
  }

  async function uninstallFile(which: "command" | "skill", path: string) {
    await wait();
    if (agents[which] === "foreign") throw refusal("remove", path);
    agents[which] = "notInstalled";
  }

  const isDemoClean = (root: string) => demoRepos.some((r) => r.root === root && !r.isDirty);
  const respond = async <T>(value: T | (() => T)): Promise<T> => {
    await wait();
    return typeof value === "function" ? (value as () => T)() : value;
  };

  return {
    async openRepo(path) {
      await wait();
      if (options.notRepositories?.includes(path)) throw "not a git repository";
      const known = demoRepos.find((r) => r.root === path);
      const made: RepoInfo = { root: path, name: lastSegment(path), branch: "main", head: null, isDirty: true, aheadOfUpstream: 2 };
      return { ...(known ?? made) };
    },
    listRecentRepos: () => respond(() => demoRepos.map((r) => ({ ...r }))),
    async listCommits(_root, limit, cursor) {
      await wait();
      failing("listCommits");
      const start = cursor ? history.findIndex((c) => c.id === cursor) + 1 : 0;
      if (cursor && start === 0) return [];
      return history.slice(start, start + Math.max(0, limit));
    },
    listRefs: () =>
      respond(() => {
        failing("listRefs");
        const refs = options.refs ?? demoRefs;
        return { branches: [...refs.branches], tags: [...refs.tags] };
      }),
    detectBaseBranch: () =>
      respond(() => {
        failing("detectBaseBranch");
        return "origin/main";
      }),
    workingTreeDiff: (root) =>
      respond(() => {
        if (isDemoClean(root) && !(options.manualChanges && simulatedChanges > 0)) return { files: [], totalAdds: 0, totalDels: 0 };
        const diff = demoWorkingTreeDiff(simulatedChanges, options.extraFiles);
        if (options.malformedFile) diff.files.push(malformed(options.malformedFile));
        const files = diff.files
          .filter((f) => !reverted.has(f.path))
          .map((f) => (renamed.has(f.path) ? { ...f, path: renamed.get(f.path)!, oldPath: f.path, status: "renamed" as const } : f));
        return { ...diff, files };
      }),
    commitDiff: () => respond(() => structuredClone(demoCommitDiff)),
    rangeDiff: () => respond(() => structuredClone(demoCommitDiff)),

    async onWorkingTreeChanged(_root, callback) {
      failing("watch");
      if (options.manualChanges) {
        const change = () => {
          simulatedChanges++;
          callback();
        };
        const revert = (path: string) => {
          reverted.add(path);
          callback();
        };
        const restore = (path: string) => {
          reverted.delete(path);
          callback();
        };
        const rename = (from: string, to: string) => {
          renamed.set(from, to);
          callback();
        };
        window.__tavroFakeChange = change;
        window.__tavroFakeRevert = revert;
        window.__tavroFakeRestore = restore;
        window.__tavroFakeRename = rename;
        return () => {
          if (window.__tavroFakeChange === change) delete window.__tavroFakeChange;
          if (window.__tavroFakeRevert === revert) delete window.__tavroFakeRevert;
          if (window.__tavroFakeRestore === restore) delete window.__tavroFakeRestore;
          if (window.__tavroFakeRename === rename) delete window.__tavroFakeRename;
        };
      }
      let fired = 0;
      const timer = setInterval(() => {
        fired++;
        simulatedChanges++;
        callback();
        if (fired >= 2) clearInterval(timer);
      }, changeEvery);
      return () => clearInterval(timer);
    },

    pickRepoFolder: () => respond(options.pickedFolder !== undefined ? options.pickedFolder : demoRepos[0].root),
    async openInEditor(_root, path) {
      await wait();
      console.info("[mock] open in editor: " + path);
    },
    listReviewComments: async () => structuredClone(options.inbox ?? []),
    detectNvim: () => respond("NVIM v0.10.3"),
    listNvimColorschemes: () => respond(() => [...demoColorschemes]),
    importNvimTheme: (name) => respond(() => demoImportedTheme(demoColorschemes.includes(name) ? name : "kanagawa", name)),

    agentStatus: () =>
      respond(() => ({
        claudeInstalled: options.agents?.claudeInstalled ?? true,
        claudeVersion: options.agents?.claudeInstalled === false ? null : "2.1.177 (Claude Code)",
        connected: agents.claudeConnected,
        installUrl: "https://docs.anthropic.com/en/docs/claude-code/setup",
      })),
    agentSidecarPath: () => respond(SIDECAR_PATH),
    agentConnect: () => respond(() => void (agents.claudeConnected = true)),
    agentDisconnect: () => respond(() => void (agents.claudeConnected = false)),
    codexStatus: () =>
      respond((): CodexStatus => ({
        codexInstalled: options.agents?.codexInstalled ?? true,
        codexVersion: options.agents?.codexInstalled === false ? null : "codex-cli 0.146.0",
        connected: agents.codexConnected,
        skillState: agents.codexSkill,
        skillPath: CODEX_SKILL_PATH,
        installedVersion: agents.codexSkill === "installed" ? "2" : null,
        currentVersion: "2",
      })),
    codexConnect: () =>
      respond(() => {
        codexFailure();
        agents.codexConnected = true;
        agents.codexSkill = "installed";
      }),
    codexDisconnect: () =>
      respond(() => {
        codexFailure();
        agents.codexConnected = false;
        if (agents.codexSkill === "installed") agents.codexSkill = "notInstalled";
      }),
    claudeCommandStatus: () =>
      respond((): ClaudeCommandStatus => ({
        state: agents.command,
        targetPath: CLAUDE_COMMAND_PATH,
        installedVersion: agents.command === "installed" ? "2" : null,
        currentVersion: "2",
      })),
    claudeCommandInstall: () => installFile("command", CLAUDE_COMMAND_PATH, false),
    claudeCommandReplace: () => installFile("command", CLAUDE_COMMAND_PATH, true),
    claudeCommandUninstall: () => uninstallFile("command", CLAUDE_COMMAND_PATH),
    claudeSkillStatus: () =>
      respond((): ClaudeSkillStatus => ({
        state: agents.skill,
        targetPath: CLAUDE_SKILL_PATH,
        installedVersion: agents.skill === "installed" ? "2" : null,
        currentVersion: "2",
        legacyCommandPath: agents.command === "notInstalled" || agents.command === "foreign" ? null : CLAUDE_COMMAND_PATH,
      })),
    claudeSkillInstall: () => installFile("skill", CLAUDE_SKILL_PATH, false),
    claudeSkillReplace: () => installFile("skill", CLAUDE_SKILL_PATH, true),
    claudeSkillUninstall: () => uninstallFile("skill", CLAUDE_SKILL_PATH),
    syncAgentSkills: () =>
      respond(() => {
        if (agents.skill !== "differentVersion") return [];
        agents.skill = "installed";
        return [CLAUDE_SKILL_PATH];
      }),

    pushReviewState: () => respond(undefined),
    async pushReviewFeedback(feedback) {
      await wait();
      const reached = options.listeners ?? 1;
      if (reached === 0) return 0;
      const id = feedback.messageId;
      const send = (ack: ReplyAck) => replySubscribers.forEach((fn) => fn(ack));
      setTimeout(() => send({ messageId: id, status: "received" }), 250);
      setTimeout(() => send({ messageId: id, status: "working" }), 1100);
      if (options.completeEvery || feedbackScore(id) > 0.2) {
        const detail = options.replyDetail ?? "Applied the change.";
        setTimeout(() => send({ messageId: id, status: "completed", detail }), 2600);
      }
      return reached;
    },
    onOpenDiff: async () => () => {},
    openDiffListenerReady: () => respond(undefined),
    completeOpenDiff: () => respond(undefined),
    async onReplyAck(callback) {
      replySubscribers.add(callback);
      return () => replySubscribers.delete(callback);
    },

    async checkForUpdate() {
      await wait();
      if (update === null) return null;
      if (update === "err") throw `error sending request for url (${UPDATE_URL})`;
      if (update === "1") return { version: "9.9.9" };
      return { version: update.replace(/^v/, "") };
    },
    async installUpdate(onProgress) {
      await wait();
      if (update === null) throw "Updates are only available in the installed app.";
      for (let p = 0; p <= 100; p += 10) {
        onProgress?.(p);
        if (p < 100) await sleep(120);
      }
    },
    async relaunchApp() {
      await wait();
      if (update === null) throw "Relaunch is only available in the installed app.";
      location.reload();
    },

    async confirmDialog(message) {
      return window.confirm(message);
    },
    async openUrl(url) {
      window.open(url, "_blank", "noopener,noreferrer");
    },
  };
}
