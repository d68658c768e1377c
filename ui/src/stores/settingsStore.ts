import { create } from "zustand";
import type { ImportedTheme } from "../backend/types";
import { importedThemeId } from "../theme/themes";
import { readSettings, writeSettings, type Settings, type ViewMode } from "./settings";

export interface SettingsStoreState extends Settings {
  setThemeId(id: string): void;
  setViewMode(mode: ViewMode): void;
  toggleViewMode(): void;
  addImportedTheme(theme: ImportedTheme): void;
  /** Stores an imported theme (replacing one of its name) and wears it. */
  adoptImportedTheme(theme: ImportedTheme): void;
  completeOnboarding(): void;
  setVimMotions(on: boolean): void;
}

export function createSettingsStore() {
  return create<SettingsStoreState>((set, get) => {
    const change = (patch: Partial<Settings>) => {
      set(patch);
      writeSettings(get());
    };
    return {
      ...readSettings(),
      setThemeId: (themeId) => change({ themeId }),
      setViewMode: (viewMode) => change({ viewMode }),
      toggleViewMode: () => change({ viewMode: get().viewMode === "unified" ? "split" : "unified" }),
      addImportedTheme: (theme) => change({ importedThemes: [...get().importedThemes.filter((t) => t.name !== theme.name), theme] }),
      adoptImportedTheme: (theme) => {
        get().addImportedTheme(theme);
        change({ themeId: importedThemeId(theme.name) });
      },
      completeOnboarding: () => change({ onboardingComplete: true }),
      setVimMotions: (vimMotions) => change({ vimMotions }),
    };
  });
}

export const useSettingsStore = createSettingsStore();
