// The self-update state machine: states change only through these events.

export type UpdateState =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "upToDate" }
  | { kind: "available"; version: string }
  | { kind: "downloading"; version: string; percent: number | null }
  | { kind: "ready"; version: string }
  | { kind: "error"; message: string };

export type UpdateEvent =
  | { type: "reset" }
  | { type: "checkStarted" }
  | { type: "checkFoundNone" }
  | { type: "checkFoundUpdate"; version: string }
  | { type: "downloadStarted" }
  | { type: "downloadProgress"; percent: number }
  | { type: "downloadFinished" }
  | { type: "failed"; message: string };

export type UpdateStep = "check" | "download" | "restart";

/** The next state; an event that does not fit the current state leaves it as it is. */
export function updateTransition(state: UpdateState, event: UpdateEvent): UpdateState {
  switch (event.type) {
    case "reset":
      return { kind: "idle" };
    case "checkStarted":
      return state.kind === "downloading" || state.kind === "ready" ? state : { kind: "checking" };
    case "checkFoundNone":
      return state.kind === "checking" ? { kind: "upToDate" } : state;
    case "checkFoundUpdate":
      return state.kind === "checking" ? { kind: "available", version: event.version } : state;
    case "downloadStarted":
      return state.kind === "available" ? { kind: "downloading", version: state.version, percent: null } : state;
    case "downloadProgress": {
      if (state.kind !== "downloading") return state;
      const p = event.percent;
      const percent = Number.isFinite(p) ? Math.min(100, Math.max(0, Math.round(p))) : null;
      return percent === state.percent ? state : { ...state, percent };
    }
    case "downloadFinished":
      return state.kind === "downloading" ? { kind: "ready", version: state.version } : state;
    case "failed":
      return { kind: "error", message: event.message };
  }
}

export function isUpdateBusy(state: UpdateState): boolean {
  return state.kind === "checking" || state.kind === "downloading";
}

export function updateVersion(state: UpdateState): string | null {
  return state.kind === "available" || state.kind === "downloading" || state.kind === "ready" ? state.version : null;
}

/** The message shown for a failed update step. */
export function updateFailureMessage(text: string, step: UpdateStep): string {
  const lower = text.toLowerCase();
  if (["signature", "minisign", "verif"].some((w) => lower.includes(w))) {
    return "The update failed verification and was not installed.";
  }
  if (["network", "connect", "timed out", "timeout", "dns", "request", "fetch"].some((w) => lower.includes(w))) {
    return "Couldn’t reach the update server. Check your connection and try again.";
  }
  switch (step) {
    case "check":
      return "The update check failed. Try again in a minute.";
    case "download":
      return "The download failed. Check for updates to try again.";
    case "restart":
      return "Couldn’t restart automatically. Quit and reopen Tavro to finish updating.";
  }
}
