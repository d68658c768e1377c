// The command palette's filter: cmdk's own command score, weighted so that
// commands outrank files and a file's name outranks its folders.
import { defaultFilter } from "cmdk";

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
  if (!value.startsWith(FILE_PREFIX)) return defaultFilter(value, search) * COMMAND_WEIGHT;
  const { name, path } = splitFileValue(value.slice(FILE_PREFIX.length));
  const byName = defaultFilter(name, search);
  if (byName > 0) return byName;
  return defaultFilter(path, search) * PATH_WEIGHT;
}

// A name may itself hold "|", so the split is the first bar after which the
// path ends in that name.
function splitFileValue(rest: string): { name: string; path: string } {
  for (let bar = rest.indexOf("|"); bar >= 0; bar = rest.indexOf("|", bar + 1)) {
    const name = rest.slice(0, bar);
    const path = rest.slice(bar + 1);
    if (path === name || path.endsWith("/" + name)) return { name, path };
  }
  return { name: rest, path: rest };
}
