/** How long a type-ahead search lasts after its last key. */
export const TYPEAHEAD_RESET_MS = 1000;

/**
 * The key a type-ahead search takes: a printable character pressed without
 * Ctrl, Alt or Meta, and a space only inside a search (alone it opens or picks).
 */
export function typeaheadKey(event: { key: string; ctrlKey: boolean; altKey: boolean; metaKey: boolean }, searching: boolean): string | null {
  if (event.ctrlKey || event.altKey || event.metaKey || event.key.length !== 1) return null;
  return event.key === " " && !searching ? null : event.key;
}

/**
 * Where a search lands among `texts`, from the option at `from` (-1 for none):
 * the first text after it that starts with the search, case-insensitively,
 * going round the end. A longer search may stay on the current option; one
 * letter, or the same letter pressed again and again, steps to the next
 * option that starts with it. -1 when nothing matches.
 */
export function typeaheadMatch(texts: readonly string[], search: string, from: number): number {
  const repeated = search.length > 1 && [...search].every((c) => c === search[0]);
  const needle = (repeated ? search[0] : search).toLowerCase();
  const stepOn = needle.length === 1;
  const start = Math.max(from, 0);
  for (let k = 0; k < texts.length; k++) {
    const i = (start + k) % texts.length;
    if (stepOn && i === from) continue;
    if (texts[i].toLowerCase().startsWith(needle)) return i;
  }
  return -1;
}

/** The scroll offset nearest to `scrollTop` at which the row `index` of fixed-height rows is wholly in view. */
export function offsetShowing(index: number, rowHeight: number, scrollTop: number, viewHeight: number): number {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + viewHeight) return top + rowHeight - viewHeight;
  return scrollTop;
}
