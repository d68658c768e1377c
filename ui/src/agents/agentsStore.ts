// The agent setup cards' state while the section is shown: what the back end
// last reported, which action runs, and the last failure of each.
import { createStore } from "zustand/vanilla";
import { getBackend } from "../backend/getBackend";
import type { AgentStatus, Backend, ClaudeSkillStatus, CodexStatus } from "../backend/types";
import { failureText } from "../stores/storage";
import { agentRequests } from "./agentStep";
import { codexCardText, replaceSkillQuestion, type SkillAction } from "./agentText";

export interface AgentsState {
  status: AgentStatus | null;
  sidecarPath: string | null;
  skill: ClaudeSkillStatus | null;
  skillStatusError: string | null;
  loading: boolean;
  pending: boolean;
  skillPending: boolean;
  error: string | null;
  skillError: string | null;
  codex: CodexStatus | null;
  codexPending: boolean;
  codexError: string | null;
  /** Onboarding's one action: where it stands, and whether it wrote the skill. */
  onboarding: "idle" | "connecting" | "connected" | "error";
  wroteSkill: boolean;

  load(): Promise<void>;
  refresh(): Promise<void>;
  setConnected(on: boolean): Promise<void>;
  runSkill(action: SkillAction): Promise<void>;
  openInstallPage(): Promise<void>;
  loadCodex(): Promise<void>;
  runCodex(): Promise<void>;
  /** Connects Claude Code as onboarding offers it, installing the skill where it must be written. */
  onboard(): Promise<void>;
  /** The section was left: answers still on their way are dropped. */
  leave(): void;
}

export function createAgentsStore(backend: () => Promise<Backend> = getBackend) {
  let left = false;
  return createStore<AgentsState>((rawSet, get) => {
    const set = (patch: Partial<AgentsState>) => {
      if (!left) rawSet(patch);
    };
    const settled = <T>(p: Promise<T>) =>
      p.then(
        (value) => ({ ok: true as const, value }),
        (err: unknown) => ({ ok: false as const, err }),
      );

    const readSkill = async (api: Backend) => {
      const skill = await settled(api.claudeSkillStatus());
      if (skill.ok) set({ skill: skill.value, skillStatusError: null });
      else set({ skillStatusError: failureText(skill.err) });
    };

    const readCodex = async (api: Backend) => {
      const codex = await settled(api.codexStatus());
      if (codex.ok) set({ codex: codex.value });
      else set({ codexError: failureText(codex.err) });
    };

    /** Runs one action with its pending flag and error field; a success refreshes, a cancelled one (`run` answers false) does not. */
    const act = async (
      flags: { pending: keyof AgentsState; error: keyof AgentsState },
      run: (api: Backend) => Promise<unknown>,
      after: () => Promise<void>,
    ) => {
      set({ [flags.pending]: true, [flags.error]: null });
      try {
        if ((await run(await backend())) === false) return;
        await after();
      } catch (err) {
        set({ [flags.error]: failureText(err) });
      } finally {
        set({ [flags.pending]: false });
      }
    };

    return {
      status: null,
      sidecarPath: null,
      skill: null,
      skillStatusError: null,
      loading: true,
      pending: false,
      skillPending: false,
      error: null,
      skillError: null,
      codex: null,
      codexPending: false,
      codexError: null,
      onboarding: "idle",
      wroteSkill: false,

      async load() {
        const api = await backend();
        const [status, path] = await Promise.all([settled(api.agentStatus()), settled(api.agentSidecarPath()), readSkill(api)]);
        if (status.ok) set({ status: status.value });
        // A sidecar that cannot be found only hides the snippet; Connect then says why.
        set({ sidecarPath: path.ok ? path.value : null, loading: false });
      },

      async refresh() {
        const api = await backend();
        const [status] = await Promise.all([settled(api.agentStatus()), readSkill(api)]);
        if (!status.ok) return set({ loading: false });
        // A connect failure says nothing once another action changed the connection.
        const changed = get().status?.connected !== status.value.connected;
        set({ status: status.value, loading: false, ...(changed && { error: null }) });
      },

      setConnected(on) {
        return act({ pending: "pending", error: "error" }, (api) => (on ? api.agentConnect() : api.agentDisconnect()), get().refresh);
      },

      runSkill(action) {
        return act(
          { pending: "skillPending", error: "skillError" },
          async (api) => {
            if (action === "replace") {
              const question = replaceSkillQuestion(get().skill?.targetPath ?? "");
              if (!(await api.confirmDialog(question.message, question.options))) return false;
            }
            const run = { install: api.claudeSkillInstall, replace: api.claudeSkillReplace, uninstall: api.claudeSkillUninstall }[action];
            return run.call(api);
          },
          get().refresh,
        );
      },

      async openInstallPage() {
        const url = get().status?.installUrl;
        if (!url) return;
        try {
          await (await backend()).openUrl(url);
        } catch {
          window.open(url, "_blank", "noopener,noreferrer");
        }
      },

      async loadCodex() {
        await readCodex(await backend());
      },

      runCodex() {
        const codex = get().codex;
        const ready = codex !== null && codexCardText(codex).ready;
        return act(
          { pending: "codexPending", error: "codexError" },
          (api) => (ready ? api.codexDisconnect() : api.codexConnect()),
          async () => readCodex(await backend()),
        );
      },

      async onboard() {
        const wanted = agentRequests(get().status, get().skill);
        set({ onboarding: "connecting", error: null });
        try {
          const api = await backend();
          // Installing the skill registers the server first, so it goes alone:
          // two registrations at once would race each other.
          if (wanted.installSkill) {
            await api.claudeSkillInstall();
            set({ wroteSkill: true });
          } else if (wanted.connect) {
            await api.agentConnect();
          }
          set({ onboarding: "connected" });
        } catch (err) {
          set({ error: failureText(err), onboarding: "error" });
        }
      },

      leave() {
        left = true;
      },
    };
  });
}

export type AgentsStore = ReturnType<typeof createAgentsStore>;
