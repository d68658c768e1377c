import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installStorage, removeStorage, type MemoryStorage } from "../testing/memoryStorage";
import { createReviewedStore, REVIEWED_KEY, type ReviewedStoreState } from "./reviewedStore";

const A = "/r/#working";
const B = "/r/#commit:abc";

let storage: MemoryStorage;
beforeEach(() => {
  storage = installStorage();
});
afterEach(() => removeStorage());

const stored = () => JSON.parse(storage.getItem(REVIEWED_KEY) ?? "null");

describe("reviewed store", () => {
  type Step = (s: ReviewedStoreState) => void;
  const cases: Array<[string, string[], Step, string[]]> = [
    ["toggle appends an absent path", ["a"], (s) => s.toggleViewed(A, "b"), ["a", "b"]],
    ["toggle removes a present path", ["a", "b"], (s) => s.toggleViewed(A, "a"), ["b"]],
    ["setViewed on appends once", ["a"], (s) => s.setViewed(A, "a", true), ["a"]],
    ["setViewed on an absent path", ["a"], (s) => s.setViewed(A, "c", true), ["a", "c"]],
    ["setViewed off removes", ["a", "c"], (s) => s.setViewed(A, "a", false), ["c"]],
    ["markAll with a subset drops the others", ["a", "x"], (s) => s.markAll(A, ["b", "a"]), ["b", "a"]],
    ["clearAll empties", ["a", "b"], (s) => s.clearAll(A), []],
  ];
  it.each(cases)("%s", (_name, start, step, expected) => {
    storage.setItem(REVIEWED_KEY, JSON.stringify({ [A]: start, [B]: ["z"] }));
    const store = createReviewedStore();
    step(store.getState());
    const s = store.getState();
    expect(s.byIdentity[A]).toEqual(expected);
    expect(s.byIdentity[B]).toEqual(["z"]);
    expect(s.viewedSet(A)).toEqual(new Set(expected));
    expect(expected.every((p) => s.isViewed(A, p))).toBe(true);
    expect(s.undoStack).toHaveLength(1);
    expect(stored()).toEqual(s.byIdentity);
  });

  it("answers queries for an unknown identity without saving anything", () => {
    const store = createReviewedStore();
    expect(store.getState().isViewed("nowhere", "a")).toBe(false);
    expect(store.getState().viewedSet("nowhere")).toEqual(new Set());
    expect(store.getState().undo()).toBe(false);
    expect(storage.getItem(REVIEWED_KEY)).toBeNull();
  });

  it("keeps fifty undo steps: 51 toggles, 50 undos give the map after the first toggle", () => {
    const store = createReviewedStore();
    for (let i = 0; i <= 50; i++) store.getState().toggleViewed(A, `p${i}`);
    expect(store.getState().undoStack).toHaveLength(50);
    for (let i = 0; i < 50; i++) expect(store.getState().undo()).toBe(true);
    expect(store.getState().byIdentity).toEqual({ [A]: ["p0"] });
    expect(stored()).toEqual({ [A]: ["p0"] });
    expect(store.getState().undo()).toBe(false);
    expect(store.getState().byIdentity).toEqual({ [A]: ["p0"] });
  });

  it("toggling twice restores the list but leaves two undo steps, and undo has no redo", () => {
    const store = createReviewedStore();
    store.getState().toggleViewed(A, "a");
    store.getState().toggleViewed(A, "a");
    expect(store.getState().byIdentity[A]).toEqual([]);
    expect(store.getState().undoStack).toHaveLength(2);
    store.getState().undo();
    expect(store.getState().byIdentity[A]).toEqual(["a"]);
    store.getState().undo();
    expect(store.getState().byIdentity).toEqual({});
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it.each([
    ["unreadable JSON", "{{"],
    ["not an object", '["a"]'],
  ])("starts empty from %s", (_name, text) => {
    storage.setItem(REVIEWED_KEY, text);
    expect(createReviewedStore().getState().byIdentity).toEqual({});
  });

  it("drops stored entries that are not lists of paths", () => {
    storage.setItem(REVIEWED_KEY, JSON.stringify({ [A]: ["a", 3, null, "b"], [B]: "a", x: { a: 1 } }));
    expect(createReviewedStore().getState().byIdentity).toEqual({ [A]: ["a", "b"] });
  });

  it("a refused write stays in memory and the next write stores the whole map", () => {
    const store = createReviewedStore();
    storage.failWrites = true;
    store.getState().toggleViewed(A, "a");
    expect(store.getState().isViewed(A, "a")).toBe(true);
    expect(storage.getItem(REVIEWED_KEY)).toBeNull();
    storage.failWrites = false;
    store.getState().toggleViewed(B, "b");
    expect(stored()).toEqual({ [A]: ["a"], [B]: ["b"] });
  });

  it("works without local storage", () => {
    removeStorage();
    const store = createReviewedStore();
    store.getState().markAll(A, ["a", "b"]);
    expect(store.getState().viewedSet(A)).toEqual(new Set(["a", "b"]));
    expect(store.getState().undo()).toBe(true);
    expect(store.getState().byIdentity).toEqual({});
  });
});
