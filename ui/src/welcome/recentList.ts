// The welcome screen's recent list: its order, its texts and its keys.
import type { RepoInfo } from "../backend/types";

/** Uncommitted changes or commits not pushed (an unknown count is none). */
export function needsAttention(repo: RepoInfo): boolean {
  return repo.isDirty || (repo.aheadOfUpstream ?? 0) > 0;
}

export interface OrderedRecents {
  rows: RepoInfo[];
  /** Index of the first clean repository when some need attention, where the divider goes; else null. */
  dividerAt: number | null;
}

/**
 * Repositories that need attention first, each group in the stored (newest
 * first) order. Two stored paths of one repository (a folder inside it, or
 * the root without its final "/") show as one row, the newer.
 */
export function orderRecents(recents: readonly RepoInfo[]): OrderedRecents {
  const seen = new Set<string>();
  const unique = recents.filter((r) => !seen.has(r.root) && seen.add(r.root));
  const attention = unique.filter(needsAttention);
  const clean = unique.filter((r) => !needsAttention(r));
  const dividerAt = attention.length > 0 && clean.length > 0 ? attention.length : null;
  return { rows: [...attention, ...clean], dividerAt };
}

/** Rows reachable by a number key. */
export const NUMBERED_ROWS = 9;

export function recentHint(rows: number): string {
  const base = "↑↓ / j k to move · ↵ to open";
  return rows >= 2 ? `${base} · 1–${Math.min(rows, NUMBERED_ROWS)} to jump` : base;
}

/** A home folder ("/Users/{name}", or "/home/{name}" here) shown as "~"; other roots whole. */
export function displayRoot(root: string): string {
  const home = /^\/(?:Users|home)\/[^/]+(?=\/|$)/.exec(root);
  return home ? "~" + root.slice(home[0].length) : root;
}

export function aheadTitle(count: number): string {
  return `${count} ${count === 1 ? "commit" : "commits"} not pushed`;
}

export type WelcomeKeyAction = { kind: "move"; index: number } | { kind: "open"; index: number };

/** What a key does to a list of `count` rows whose active row is `active`; null when it is not the list's. */
export function welcomeKey(key: string, active: number, count: number): WelcomeKeyAction | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
    case "j":
      return { kind: "move", index: (active + 1) % count };
    case "ArrowUp":
    case "k":
      return { kind: "move", index: (active - 1 + count) % count };
    case "Enter":
      return { kind: "open", index: Math.min(active, count - 1) };
  }
  if (/^[1-9]$/.test(key)) {
    const index = Number(key) - 1;
    return index < count ? { kind: "open", index } : null;
  }
  return null;
}
