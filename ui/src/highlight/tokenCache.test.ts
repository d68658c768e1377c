import { describe, expect, it } from "vitest";
import { SizedCache, stringBytes, textDigest } from "./tokenCache";

describe("a cache bounded by bytes", () => {
  // Keys of one character cost 2 bytes each.
  it.each([
    ["drops the least recently used to make room", ["a", "b", "c"], [], "d", ["c", "d"]],
    ["a read counts as a use", ["a", "b", "c"], ["b"], "d", ["b", "d"]],
    ["an entry set again counts once", ["a", "a", "a"], [], "b", ["a", "b"]],
  ])("%s", (_, first, read, last, kept) => {
    const cache = new SizedCache<string>(2 * 42);
    for (const key of first) cache.set(key, key, 40);
    for (const key of read) cache.get(key);
    cache.set(last, last, 40);
    expect(["a", "b", "c", "d"].filter((k) => cache.has(k))).toEqual(kept);
    expect(cache.bytes).toBe(kept.length * 42);
  });

  it("never holds more than its budget, and keeps nothing larger than the budget", () => {
    const cache = new SizedCache<number>(10_000);
    for (let i = 0; i < 500; i++) {
      cache.set(`key ${i}`, i, (i * 37) % 900);
      expect(cache.bytes).toBeLessThanOrEqual(10_000);
    }
    expect(cache.get("key 499")).toBe(499);
    cache.set("huge", 1, 10_000);
    expect(cache.has("huge")).toBe(false);
    expect(cache.get("key 499")).toBe(499);
    cache.delete("key 499");
    cache.clear();
    expect([cache.size, cache.bytes]).toEqual([0, 0]);
  });
});

describe("text digests", () => {
  it("are short whatever the text, and differ for texts that differ by a character, its place or the length", () => {
    const long = "export const a = 1;\n".repeat(50_000);
    const variants = [long, long.replace("a = 1", "a = 2"), long.slice(0, -1), long + "\n", "ab", "ba", "", " "];
    const digests = variants.map(textDigest);
    expect(new Set(digests).size).toBe(variants.length);
    expect(textDigest(long)).toBe(textDigest(long.slice()));
    expect(stringBytes(textDigest(long))).toBeLessThan(40);
  });
});
