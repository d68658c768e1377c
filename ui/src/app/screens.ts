// Which screen the shell shows, and the shell's own timing and keys.

export type Screen = "onboarding" | "welcome" | "review" | "settings";

/** The review when a repository is already open, else the home screen once onboarding is done. */
export function initialScreen(repoOpen: boolean, onboardingComplete: boolean): Screen {
  if (repoOpen) return "review";
  return onboardingComplete ? "welcome" : "onboarding";
}

/** Where "back" from the settings leads. */
export function screenAfterSettings(repoOpen: boolean): Screen {
  return repoOpen ? "review" : "welcome";
}

/** Alt+Meta on the physical F key, whatever letter the layout puts there. */
export function isFlagsShortcut(event: Pick<KeyboardEvent, "altKey" | "metaKey" | "code">): boolean {
  return event.altKey && event.metaKey && event.code === "KeyF";
}

interface IdleHost {
  requestIdleCallback?: (run: () => void, options: { timeout: number }) => number;
  cancelIdleCallback?: (id: number) => void;
  setTimeout: (run: () => void, ms: number) => unknown;
  clearTimeout: (id: never) => void;
}

export const IDLE_TIMEOUT_MS = 4000;
export const NO_IDLE_DELAY_MS = 1500;

/** Runs `run` once the page is idle (at the latest after 4 s), or after 1.5 s where there is no idle callback; answers a cancel. */
export function whenIdle(run: () => void, host: IdleHost = globalThis as unknown as IdleHost): () => void {
  if (host.requestIdleCallback && host.cancelIdleCallback) {
    const id = host.requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS });
    return () => host.cancelIdleCallback!(id);
  }
  const id = host.setTimeout(run, NO_IDLE_DELAY_MS);
  return () => host.clearTimeout(id as never);
}
