import type { ImportedTheme } from "../backend/types";
import { isRecord, readStoredText, writeStoredJson } from "./storage";

export const SETTINGS_KEY = "tavro:settings:v1";

export type ViewMode = "unified" | "split";

export interface Settings {
  themeId: string;
  viewMode: ViewMode;
  importedThemes: ImportedTheme[];
  onboardingComplete: boolean;
  vimMotions: boolean;
}

export const defaultSettings: Settings = {
  themeId: "tokyo-night",
  viewMode: "unified",
  importedThemes: [],
  onboardingComplete: false,
  vimMotions: true,
};

function isImportedTheme(value: unknown): value is ImportedTheme {
  return isRecord(value) && typeof value.name === "string" && typeof value.appearance === "string" && isRecord(value.cssVars) && isRecord(value.textmate);
}

/** Lays stored values over the defaults key by key; a value of the wrong type keeps its default. */
export function settingsFromStored(stored: unknown): Settings {
  const out: Settings = { ...defaultSettings, importedThemes: [] };
  if (!isRecord(stored)) return out;
  if (typeof stored.themeId === "string") out.themeId = stored.themeId;
  if (stored.viewMode === "unified" || stored.viewMode === "split") out.viewMode = stored.viewMode;
  if (Array.isArray(stored.importedThemes)) out.importedThemes = stored.importedThemes.filter(isImportedTheme);
  if (typeof stored.onboardingComplete === "boolean") out.onboardingComplete = stored.onboardingComplete;
  if (typeof stored.vimMotions === "boolean") out.vimMotions = stored.vimMotions;
  return out;
}

/** Reads the settings once: missing text writes the defaults, unreadable text is left untouched. */
export function readSettings(): Settings {
  if (readStoredText(SETTINGS_KEY).kind === "absent") {
    const defaults = settingsFromStored(undefined);
    writeSettings(defaults);
    return defaults;
  }
  return peekSettings();
}

export function writeSettings(settings: Settings): void {
  const { themeId, viewMode, importedThemes, onboardingComplete, vimMotions } = settings;
  writeStoredJson(SETTINGS_KEY, { themeId, viewMode, importedThemes, onboardingComplete, vimMotions });
}

/** The stored theme id alone, read before anything renders to paint the first frame. */
export function storedThemeId(): string {
  return peekSettings().themeId;
}

/** The stored settings over the defaults, without writing anything. */
function peekSettings(): Settings {
  const stored = readStoredText(SETTINGS_KEY);
  if (stored.kind !== "text") return settingsFromStored(undefined);
  try {
    return settingsFromStored(JSON.parse(stored.text));
  } catch {
    return settingsFromStored(undefined);
  }
}
