import type { Backend } from "./types";

let chosen: Promise<Backend> | null = null;

/** True inside the desktop shell, whose bridge object is injected before the page runs. */
export function hasDesktopBridge(): boolean {
  return typeof window !== "undefined" && window.__TAVRO_IPC__ != null;
}

/**
 * The back-end facade. Decided once: the shell's bridge when it is present,
 * otherwise the in-page fake. Each lives in its own chunk so the other is
 * never fetched.
 */
export function getBackend(): Promise<Backend> {
  if (!chosen) {
    chosen = hasDesktopBridge() ? import("./ipcBridge").then((m) => m.createBackend()) : import("./mockIpc").then((m) => m.createMockBackend());
  }
  return chosen;
}
