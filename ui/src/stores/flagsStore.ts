import { create } from "zustand";
import { isRecord, readStoredJson, writeStoredJson } from "./storage";

export const FLAGS_KEY = "tavro:flags:v1";

export interface FlagDefinition {
  key: string;
  label: string;
  description: string;
  default: boolean;
}

/** Local feature flags. None are defined while every surface is shipped. */
export const flagDefinitions: FlagDefinition[] = [];

/** The defaults of the defined flags, with stored booleans laid over them; unknown keys are dropped. */
export function readFlags(definitions: FlagDefinition[] = flagDefinitions): Record<string, boolean> {
  const stored = readStoredJson(FLAGS_KEY);
  const flags: Record<string, boolean> = {};
  for (const def of definitions) {
    const value = isRecord(stored) ? stored[def.key] : undefined;
    flags[def.key] = typeof value === "boolean" ? value : def.default;
  }
  return flags;
}

export interface FlagsStoreState {
  flags: Record<string, boolean>;
  isOn(key: string): boolean;
  setFlag(key: string, value: boolean): void;
  toggleFlag(key: string): void;
}

export function createFlagsStore(definitions: FlagDefinition[] = flagDefinitions) {
  return create<FlagsStoreState>((set, get) => ({
    flags: readFlags(definitions),
    isOn: (key) => get().flags[key] === true,
    setFlag(key, value) {
      const flags = { ...get().flags, [key]: value };
      set({ flags });
      writeStoredJson(FLAGS_KEY, flags);
    },
    toggleFlag(key) {
      get().setFlag(key, !get().isOn(key));
    },
  }));
}

export const useFlagsStore = createFlagsStore();
