import { afterEach, describe, expect, it, vi } from "vitest";
import { createMockBackend } from "../backend/mockIpc";
import type { Backend } from "../backend/types";
import { createUpdaterStore } from "./updaterStore";

function storeWith(overrides: Partial<Backend>, update: string | null = "1") {
  const calls: string[] = [];
  const base = createMockBackend({ instant: true, update });
  const backend: Backend = {
    ...base,
    syncAgentSkills: async () => {
      calls.push("sync");
      return [];
    },
    ...overrides,
  };
  return { store: createUpdaterStore(async () => backend), calls };
}

afterEach(() => vi.restoreAllMocks());

describe("updater store", () => {
  it("checks, downloads with progress and ends ready", async () => {
    const seen: Array<number | null> = [];
    const { store, calls } = storeWith({
      installUpdate: async (onProgress) => {
        for (const p of [0, 12.6, 50, 100]) {
          onProgress?.(p);
          const s = store.getState().state;
          if (s.kind === "downloading") seen.push(s.percent);
        }
      },
    });
    await store.getState().check();
    expect(store.getState().state).toEqual({ kind: "available", version: "9.9.9" });
    expect(calls).toEqual(["sync"]);
    await store.getState().download();
    expect(seen).toEqual([0, 13, 50, 100]);
    expect(store.getState().state).toEqual({ kind: "ready", version: "9.9.9" });
  });

  it("maps a failed check and logs it", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { store } = storeWith({}, "err");
    await store.getState().check();
    expect(store.getState().state).toEqual({ kind: "error", message: "Couldn’t reach the update server. Check your connection and try again." });
    expect(log.mock.calls[0][0]).toBe("[updater] check failed:");
  });

  it("launch check runs once and fails silently", async () => {
    const { store, calls } = storeWith({}, "err");
    await store.getState().checkOnLaunch();
    await store.getState().checkOnLaunch();
    expect(store.getState().state).toEqual({ kind: "idle" });
    expect(store.getState().launchChecked).toBe(true);
    expect(calls).toEqual(["sync"]);
  });

  it("launch check leaves a state other than idle alone", async () => {
    let checks = 0;
    const { store } = storeWith({ checkForUpdate: async () => (checks++, null) });
    store.setState({ state: { kind: "error", message: "earlier" } });
    await store.getState().checkOnLaunch();
    expect(checks).toBe(0);
    expect(store.getState().state.kind).toBe("error");
  });

  it("a failed restart shows the restart message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { store } = storeWith({}, null);
    await store.getState().restart();
    expect(store.getState().state).toEqual({ kind: "error", message: "Couldn’t restart automatically. Quit and reopen Tavro to finish updating." });
  });
});
