// Local storage access that never throws: a missing, full or blocked storage
// falls back to defaults on read and drops the write.

export function localStore(): Storage | null {
  try {
    return typeof globalThis.localStorage === "undefined" ? null : globalThis.localStorage;
  } catch {
    return null;
  }
}

export type StoredText = { kind: "none" } | { kind: "absent" } | { kind: "text"; text: string };

export function readStoredText(key: string): StoredText {
  const storage = localStore();
  if (!storage) return { kind: "none" };
  try {
    const text = storage.getItem(key);
    return text === null ? { kind: "absent" } : { kind: "text", text };
  } catch {
    return { kind: "none" };
  }
}

/** Parses stored JSON; undefined when the key is missing or the text does not parse. */
export function readStoredJson(key: string): unknown {
  const stored = readStoredText(key);
  if (stored.kind !== "text") return undefined;
  try {
    return JSON.parse(stored.text);
  } catch {
    return undefined;
  }
}

export function writeStoredJson(key: string, value: unknown): void {
  const storage = localStore();
  if (!storage) return;
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or blocked: the in-memory state still holds.
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The text of a failure: an error's message, else its string form. */
export function failureText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
