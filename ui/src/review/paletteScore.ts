// The command palette's filter: cmdk's own command score, weighted so that
// commands outrank files and a file's name outranks its folders.
import { commandScore } from "./commandScore";

const FILE_PREFIX = "file|";
const COMMAND_WEIGHT = 1.6;
const PATH_WEIGHT = 0.4;

/** The palette value of a file: "file|", its base name, "|" and its path. */
export function fileItemValue(path: string): string {
  return `${FILE_PREFIX}${baseName(path)}|${path}`;
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** The palette's score of an item value against the search text (0 hides the item). */
export function paletteScore(value: string, search: string): number {
  if (!value.startsWith(FILE_PREFIX)) return commandScore(value, search) * COMMAND_WEIGHT;
  const { name, path } = splitFileValue(value);
  const byName = commandScore(name, search);
  if (byName > 0) return byName;
  return commandScore(path, search) * PATH_WEIGHT;
}

// A name may itself hold "|", so the split is the first bar after which the
// path ends in that name. Every key scores every file, so each value is split once.
const SPLIT_MAX = 50_000;
const splits = new Map<string, { name: string; path: string }>();
function splitFileValue(value: string): { name: string; path: string } {
  let known = splits.get(value);
  if (!known) {
    known = splitAtName(value.slice(FILE_PREFIX.length));
    if (splits.size >= SPLIT_MAX) splits.clear();
    splits.set(value, known);
  }
  return known;
}

function splitAtName(rest: string): { name: string; path: string } {
  for (let bar = rest.indexOf("|"); bar >= 0; bar = rest.indexOf("|", bar + 1)) {
    const name = rest.slice(0, bar);
    const path = rest.slice(bar + 1);
    if (path === name || path.endsWith("/" + name)) return { name, path };
  }
  return { name: rest, path: rest };
}

export interface PaletteGroup<T> {
  heading: string;
  items: readonly T[];
}

/**
 * The groups as cmdk would show them for the search: items scoring 0 left
 * out, the rest by score within their group (ties in their order), groups
 * by their best item; an empty search keeps everything in order. Done here,
 * once per search, so that the list draws only the rows it shows.
 */
export function rankPalette<T extends { value: string }>(groups: readonly PaletteGroup<T>[], search: string): Array<{ heading: string; items: T[] }> {
  const ranked = groups.map((g, order) => {
    if (search === "") return { heading: g.heading, items: [...g.items], best: 0, order };
    const scored: Array<{ item: T; score: number; at: number }> = [];
    g.items.forEach((item, at) => {
      const score = paletteScore(item.value, search);
      if (score > 0) scored.push({ item, score, at });
    });
    scored.sort((a, b) => b.score - a.score || a.at - b.at);
    return { heading: g.heading, items: scored.map((s) => s.item), best: scored[0]?.score ?? 0, order };
  });
  return ranked
    .filter((g) => g.items.length > 0)
    .sort((a, b) => b.best - a.best || a.order - b.order)
    .map(({ heading, items }) => ({ heading, items }));
}
