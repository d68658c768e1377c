// The page's script heap keeps rows that scrolled out of view and parsed
// answers until a full collection, and the engine starts none while the page
// rests, since nothing allocates then: after scrolling the 2,000-file diff that
// was about 60 MiB. The desktop program's page extension gives the page a
// call for one. It is made once activity has paused, at most once per pause: a
// full collection holds the page's thread for 10-40 ms, when nobody waits on it.
// Activity is input, and whatever the page reports: a diff reloaded by the
// agent's edits while nobody touches the window leaves the last one behind
// (2,000 files: the web process grew to 1.1 GB over eight reloads).
export const QUIET_MS = 4_000;
const INPUT = ["pointerdown", "keydown", "wheel", "scroll"] as const;

declare global {
  interface Window {
    /** Defined by the desktop program's page extension: a synchronous full collection. */
    __TAVRO_COLLECT__?: () => void;
  }
}

export interface IdleCollection {
  /** Counts as input: the pause starts again from now. */
  activity(): void;
  stop(): void;
}

/** Calls `collect` each time activity on `target` (or reported) has paused for QUIET_MS. */
export function collectWhenIdle(target: EventTarget, collect: () => void): IdleCollection {
  let lastActivity = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const check = () => {
    const quiet = Date.now() - lastActivity;
    if (quiet < QUIET_MS) {
      timer = setTimeout(check, QUIET_MS - quiet);
      return;
    }
    timer = undefined;
    collect();
  };
  // One timer per pause, not one per event: scrolling sends an event a frame.
  const activity = () => {
    if (stopped) return;
    lastActivity = Date.now();
    timer ??= setTimeout(check, QUIET_MS);
  };
  const options = { capture: true, passive: true };
  for (const type of INPUT) target.addEventListener(type, activity, options);
  return {
    activity,
    stop() {
      stopped = true;
      clearTimeout(timer);
      for (const type of INPUT) target.removeEventListener(type, activity, options);
    },
  };
}
