import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installStorage, removeStorage, type MemoryStorage } from "../testing/memoryStorage";
import { createFlagsStore, FLAGS_KEY, readFlags, type FlagDefinition } from "./flagsStore";

const defs: FlagDefinition[] = [
  { key: "alpha", label: "Alpha", description: "", default: false },
  { key: "beta", label: "Beta", description: "", default: true },
];

let storage: MemoryStorage;
beforeEach(() => {
  storage = installStorage();
});
afterEach(() => removeStorage());

describe("feature flags", () => {
  const cases: Array<[string, string | null, Record<string, boolean>]> = [
    ["nothing stored", null, { alpha: false, beta: true }],
    ["stored booleans win", '{"alpha":true,"beta":false}', { alpha: true, beta: false }],
    ["unknown keys dropped", '{"gamma":true,"alpha":true}', { alpha: true, beta: true }],
    ["wrong types keep defaults", '{"alpha":"yes","beta":0}', { alpha: false, beta: true }],
    ["unreadable text", "{{", { alpha: false, beta: true }],
    ["not an object", "[true]", { alpha: false, beta: true }],
  ];
  it.each(cases)("%s", (_name, stored, expected) => {
    if (stored !== null) storage.setItem(FLAGS_KEY, stored);
    expect(readFlags(defs)).toEqual(expected);
  });

  it("with no flags defined nothing is read", () => {
    storage.setItem(FLAGS_KEY, '{"alpha":true}');
    expect(readFlags()).toEqual({});
  });

  it("toggles and writes the whole map, swallowing a failed write", () => {
    const store = createFlagsStore(defs);
    store.getState().toggleFlag("alpha");
    expect(store.getState().isOn("alpha")).toBe(true);
    expect(storage.getItem(FLAGS_KEY)).toBe('{"alpha":true,"beta":true}');
    storage.failWrites = true;
    store.getState().setFlag("beta", false);
    expect(store.getState().flags).toEqual({ alpha: true, beta: false });
  });
});
