import { create } from "zustand";
import { isRecord, readStoredJson, writeStoredJson } from "./storage";

export const REVIEWED_KEY = "tavro:reviewed:v1";
export const UNDO_LIMIT = 50;

/** Review identity → viewed paths, in the order they were marked. */
export type ViewedMap = Record<string, string[]>;

export interface ReviewedStoreState {
  byIdentity: ViewedMap;
  undoStack: ViewedMap[];
  isViewed(identity: string, path: string): boolean;
  viewedSet(identity: string): Set<string>;
  toggleViewed(identity: string, path: string): void;
  setViewed(identity: string, path: string, on: boolean): void;
  markAll(identity: string, paths: string[]): void;
  clearAll(identity: string): void;
  undo(): boolean;
}

/** The stored map; entries that are not lists of paths are left out rather than trusted. */
export function readViewedMap(): ViewedMap {
  const stored = readStoredJson(REVIEWED_KEY);
  const map: ViewedMap = {};
  if (!isRecord(stored)) return map;
  for (const [identity, paths] of Object.entries(stored)) {
    if (Array.isArray(paths)) map[identity] = paths.filter((p): p is string => typeof p === "string");
  }
  return map;
}

const EMPTY: string[] = [];

export function createReviewedStore() {
  return create<ReviewedStoreState>((set, get) => {
    /** Saves the whole map for undo, then stores and persists the identity's new list. */
    const change = (identity: string, next: (paths: string[]) => string[]) => {
      const { byIdentity, undoStack } = get();
      const map = { ...byIdentity, [identity]: next(byIdentity[identity] ?? EMPTY) };
      set({ byIdentity: map, undoStack: [...undoStack, byIdentity].slice(-UNDO_LIMIT) });
      writeStoredJson(REVIEWED_KEY, map);
    };

    return {
      byIdentity: readViewedMap(),
      undoStack: [],
      isViewed: (identity, path) => (get().byIdentity[identity] ?? EMPTY).includes(path),
      viewedSet: (identity) => new Set(get().byIdentity[identity] ?? EMPTY),
      toggleViewed: (identity, path) => change(identity, (paths) => (paths.includes(path) ? paths.filter((p) => p !== path) : [...paths, path])),
      setViewed: (identity, path, on) =>
        change(identity, (paths) => (on ? (paths.includes(path) ? paths : [...paths, path]) : paths.filter((p) => p !== path))),
      markAll: (identity, paths) => change(identity, () => [...new Set(paths)]),
      clearAll: (identity) => change(identity, () => []),
      undo() {
        const { undoStack } = get();
        if (undoStack.length === 0) return false;
        const map = undoStack[undoStack.length - 1];
        set({ byIdentity: map, undoStack: undoStack.slice(0, -1) });
        writeStoredJson(REVIEWED_KEY, map);
        return true;
      },
    };
  });
}

export const useReviewedStore = createReviewedStore();
