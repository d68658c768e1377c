// The token caches hold at most a number of bytes, not of entries: a block's
// entry may be a whole file, so a count let a long session keep hundreds of
// megabytes. The entry used longest ago goes first.

/** What a string costs held in the page, at two bytes a character. */
export const stringBytes = (text: string) => text.length * 2;

/** A map of at most `budget` bytes, counting each entry's key and the size it was given. */
export class SizedCache<V> {
  private readonly entries = new Map<string, { value: V; bytes: number }>();
  private held = 0;

  constructor(readonly budget: number) {}

  get bytes(): number {
    return this.held;
  }

  get size(): number {
    return this.entries.size;
  }

  /** The value under `key`, which then counts as used last. */
  get(key: string): V | undefined {
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    this.entries.delete(key);
    this.entries.set(key, entry);
    return entry.value;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  /** Keeps `value` under `key`, dropping the least recently used until it fits; one larger than the budget is not kept. */
  set(key: string, value: V, valueBytes: number): void {
    this.delete(key);
    const bytes = stringBytes(key) + valueBytes;
    if (bytes > this.budget) return;
    for (const [oldest, entry] of this.entries) {
      if (this.held + bytes <= this.budget) break;
      this.entries.delete(oldest);
      this.held -= entry.bytes;
    }
    this.entries.set(key, { value, bytes });
    this.held += bytes;
  }

  delete(key: string): void {
    const entry = this.entries.get(key);
    if (!entry) return;
    this.entries.delete(key);
    this.held -= entry.bytes;
  }

  clear(): void {
    this.entries.clear();
    this.held = 0;
  }
}

/**
 * A short stand-in for a long text in a cache key: a 53-bit hash (cyrb53)
 * with the length. Two texts alike in both are far less likely than any
 * other fault, and would only share colours.
 */
export function textDigest(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36) + ":" + text.length;
}
