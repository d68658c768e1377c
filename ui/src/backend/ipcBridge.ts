import { readAnswer } from "./diffWire";
import type { Backend, DiffOpenRequest, ReplyAck } from "./types";

/** The object the desktop shell injects before any page script runs. */
export interface TavroIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  addCallback(fn: (payload: unknown) => void, once?: boolean): number;
  dropCallback(id: number): void;
  /** Takes the reader of every answer's text, handed over in the parts it came in; without one an answer is plain JSON. */
  setAnswerReader(read: (parts: string[]) => unknown): void;
}

interface EventMessage {
  event: string;
  id: number;
  payload?: unknown;
}

interface UpdateFound {
  update: number;
  version: string;
}

type ProgressEvent =
  { event: "Started"; data: { contentLength: number | null } } | { event: "Progress"; data: { chunkLength: number } } | { event: "Finished" };

/** Builds the facade over the shell's command bridge. */
export function createIpcBridge(ipc: TavroIpc): Backend {
  ipc.setAnswerReader(readAnswer);
  const call = <T>(cmd: string, args?: Record<string, unknown>) => ipc.invoke(cmd, args ?? {}) as Promise<T>;
  const nothing = (cmd: string, args?: Record<string, unknown>) => call<unknown>(cmd, args).then(() => undefined);
  let keptUpdate: number | null = null;

  async function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    const handlerId = ipc.addCallback((message) => handler((message as EventMessage | null)?.payload));
    let eventId: number;
    try {
      eventId = await call<number>("plugin:event|listen", { event, target: "any", handler: handlerId });
    } catch (err) {
      ipc.dropCallback(handlerId);
      throw err;
    }
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      ipc.dropCallback(handlerId);
      call("plugin:event|unlisten", { event, eventId }).catch(() => {});
    };
  }

  // The back end keeps one watch per root, however often it is asked, and the
  // first unwatch ends it. Subscribers of one root therefore share a watch, and
  // only the last one to leave unwatches.
  const watches = new Map<string, { users: number; started: Promise<void> }>();

  async function holdWatch(root: string): Promise<() => void> {
    let watch = watches.get(root);
    if (!watch) {
      const entry = { users: 0, started: Promise.resolve() };
      entry.started = call("watch_working_tree", { root }).then(
        () => undefined,
        (err) => {
          // A failed start is shared by those waiting on it; the next subscriber tries anew.
          if (watches.get(root) === entry) watches.delete(root);
          throw err;
        },
      );
      watches.set(root, entry);
      watch = entry;
    }
    const held = watch;
    held.users++;
    await held.started;
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      if (--held.users > 0) return;
      if (watches.get(root) === held) watches.delete(root);
      call("unwatch_working_tree", { root }).catch(() => {});
    };
  }

  return {
    openRepo: (path) => call("open_repo", { path }),
    listRecentRepos: () => call("list_recent_repos"),
    listCommits: (root, limit, cursor) => call("list_commits", { root, limit, cursor }),
    listRefs: (root) => call("list_refs", { root }),
    detectBaseBranch: (root) => call("detect_base_branch", { root }),
    workingTreeDiff: (root) => call("working_tree_diff", { root }),
    commitDiff: (root, rev) => call("commit_diff", { root, rev }),
    rangeDiff: (root, base, head) => call("range_diff", { root, base, head }),

    async onWorkingTreeChanged(root, callback) {
      const release = await holdWatch(root);
      let stopListening: () => void;
      try {
        stopListening = await listen("working-tree-changed", (payload) => {
          const changed = payload as { root?: unknown } | null | undefined;
          if (changed == null || changed.root === root) callback();
        });
      } catch (err) {
        release();
        throw err;
      }
      return () => {
        stopListening();
        release();
      };
    },

    async pickRepoFolder() {
      const chosen = await call<unknown>("plugin:dialog|open", { directory: true, multiple: false });
      return typeof chosen === "string" ? chosen : null;
    },
    openInEditor: (root, path) => nothing("open_in_editor", { root, path }),
    listReviewComments: (repo, source) => call("list_review_comments", { repo, source }),
    detectNvim: () => call("detect_nvim"),
    listNvimColorschemes: () => call("list_nvim_colorschemes"),
    importNvimTheme: (name) => call("import_nvim_theme", { name }),
    agentStatus: () => call("agent_status"),
    agentSidecarPath: () => call("agent_sidecar_path"),
    agentConnect: () => nothing("agent_connect"),
    agentDisconnect: () => nothing("agent_disconnect"),
    codexStatus: () => call("codex_status"),
    codexConnect: () => nothing("codex_connect"),
    codexDisconnect: () => nothing("codex_disconnect"),
    claudeCommandStatus: () => call("claude_command_status"),
    claudeCommandInstall: () => nothing("claude_command_install"),
    claudeCommandReplace: () => nothing("claude_command_replace"),
    claudeCommandUninstall: () => nothing("claude_command_uninstall"),
    claudeSkillStatus: () => call("claude_skill_status"),
    claudeSkillInstall: () => nothing("claude_skill_install"),
    claudeSkillReplace: () => nothing("claude_skill_replace"),
    claudeSkillUninstall: () => nothing("claude_skill_uninstall"),
    syncAgentSkills: () => call("sync_agent_skills"),
    pushReviewState: (state) => nothing("push_review_state", { state }),
    pushReviewFeedback: (feedback) => call("push_review_feedback", { feedback }),
    onOpenDiff: (callback) =>
      listen("tavro://open-diff", (payload) => {
        if (payload != null) callback(payload as DiffOpenRequest);
      }),
    openDiffListenerReady: () => nothing("open_diff_listener_ready"),
    completeOpenDiff: (requestId, error) => nothing("complete_open_diff", { requestId, error }),
    onReplyAck: (callback) =>
      listen("tavro://reply-ack", (payload) => {
        if (payload != null) callback(payload as ReplyAck);
      }),

    async checkForUpdate() {
      const found = await call<UpdateFound | null>("plugin:updater|check");
      keptUpdate = found ? found.update : null;
      return found ? { version: found.version } : null;
    },

    async installUpdate(onProgress) {
      if (keptUpdate === null) throw "No update to install. Check again.";
      let downloaded = 0;
      let total = 0;
      const progressId = ipc.addCallback((message) => {
        const event = message as ProgressEvent;
        if (event.event === "Started") {
          total = event.data.contentLength ?? 0;
        } else if (event.event === "Progress") {
          downloaded += event.data.chunkLength;
          if (total > 0 && onProgress) onProgress((downloaded / total) * 100);
        } else if (event.event === "Finished") {
          onProgress?.(100);
        }
      });
      try {
        await call("plugin:updater|download_and_install", { update: keptUpdate, progress: progressId });
      } finally {
        ipc.dropCallback(progressId);
      }
    },

    relaunchApp: () => nothing("plugin:process|restart"),

    async confirmDialog(message, options) {
      const answer = await call<unknown>("plugin:dialog|message", {
        message,
        title: options?.title,
        kind: options?.kind ?? "info",
        buttons: "OkCancel",
      });
      return answer === true;
    },
    openUrl: (url) => nothing("plugin:opener|open_url", { url }),
  };
}

declare global {
  interface Window {
    __TAVRO_IPC__?: TavroIpc;
  }
}

export function createBackend(): Backend {
  const ipc = window.__TAVRO_IPC__;
  if (!ipc) throw new Error("the desktop bridge is not present");
  return createIpcBridge(ipc);
}
