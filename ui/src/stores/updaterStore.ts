import { create } from "zustand";
import { getBackend } from "../backend/getBackend";
import type { Backend } from "../backend/types";
import { failureText } from "./storage";
import { isUpdateBusy, updateFailureMessage, updateTransition, type UpdateEvent, type UpdateState, type UpdateStep } from "./updateMachine";

export interface UpdaterStoreState {
  state: UpdateState;
  launchChecked: boolean;
  checkOnLaunch(): Promise<void>;
  check(): Promise<void>;
  download(): Promise<void>;
  restart(): Promise<void>;
  reset(): void;
}

export function createUpdaterStore(backend: () => Promise<Backend> = getBackend) {
  return create<UpdaterStoreState>((set, get) => {
    const fire = (event: UpdateEvent) => set({ state: updateTransition(get().state, event) });
    const fail = (step: UpdateStep, err: unknown) => {
      const text = failureText(err);
      console.error(`[updater] ${step} failed:`, text);
      fire({ type: "failed", message: updateFailureMessage(text, step) });
    };
    const syncSkills = (api: Backend) => {
      api.syncAgentSkills().catch(() => {});
    };
    const found = (update: { version: string } | null) => fire(update ? { type: "checkFoundUpdate", version: update.version } : { type: "checkFoundNone" });

    return {
      state: { kind: "idle" },
      launchChecked: false,

      async checkOnLaunch() {
        if (get().launchChecked) return;
        set({ launchChecked: true });
        try {
          const api = await backend();
          syncSkills(api);
          if (get().state.kind !== "idle") return;
          fire({ type: "checkStarted" });
          found(await api.checkForUpdate());
        } catch {
          // A launch check is quiet: the user did not ask for it.
          if (get().state.kind === "checking") fire({ type: "reset" });
        }
      },

      async check() {
        if (isUpdateBusy(get().state)) return;
        fire({ type: "checkStarted" });
        try {
          const api = await backend();
          syncSkills(api);
          found(await api.checkForUpdate());
        } catch (err) {
          fail("check", err);
        }
      },

      async download() {
        if (get().state.kind !== "available") return;
        fire({ type: "downloadStarted" });
        try {
          const api = await backend();
          await api.installUpdate((percent) => fire({ type: "downloadProgress", percent }));
          fire({ type: "downloadFinished" });
        } catch (err) {
          fail("download", err);
        }
      },

      async restart() {
        try {
          await (await backend()).relaunchApp();
        } catch (err) {
          fail("restart", err);
        }
      },

      reset() {
        fire({ type: "reset" });
      },
    };
  });
}

export const useUpdaterStore = createUpdaterStore();
