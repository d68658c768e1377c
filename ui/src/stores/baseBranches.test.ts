import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installStorage, removeStorage, type MemoryStorage } from "../testing/memoryStorage";
import { BASE_BRANCHES_KEY, rememberBaseBranch, resolveBaseBranch } from "./baseBranches";

let storage: MemoryStorage;
beforeEach(() => {
  storage = installStorage();
});
afterEach(() => removeStorage());

describe("base-branch memory", () => {
  it("remembers per root and falls back to detection", async () => {
    rememberBaseBranch("/a/", "develop");
    rememberBaseBranch("/b/", "main");
    expect(JSON.parse(storage.getItem(BASE_BRANCHES_KEY)!)).toEqual({ "/a/": "develop", "/b/": "main" });
    expect(await resolveBaseBranch("/a/")).toBe("develop");
    // The in-page fake detects origin/main for every repository.
    expect(await resolveBaseBranch("/c/")).toBe("origin/main");
  });

  it("survives unreadable storage and failing writes", async () => {
    storage.setItem(BASE_BRANCHES_KEY, "not json");
    expect(await resolveBaseBranch("/a/")).toBe("origin/main");
    rememberBaseBranch("/a/", "develop");
    expect(await resolveBaseBranch("/a/")).toBe("develop");
    storage.failWrites = true;
    expect(() => rememberBaseBranch("/a/", "other")).not.toThrow();
  });
});
