import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ImportedTheme } from "../backend/types";
import { installStorage, removeStorage, type MemoryStorage } from "../testing/memoryStorage";
import { defaultSettings, readSettings, SETTINGS_KEY, settingsFromStored, storedThemeId } from "./settings";
import { createSettingsStore } from "./settingsStore";

const theme = (name: string, bg = "#000000"): ImportedTheme => ({
  name,
  appearance: "dark",
  cssVars: { bg },
  textmate: { name: "nvim-" + name, type: "dark", colors: {}, settings: [] },
});

let storage: MemoryStorage;
beforeEach(() => {
  storage = installStorage();
});
afterEach(() => removeStorage());

describe("settings read from storage", () => {
  const cases: Array<[string, unknown, Partial<typeof defaultSettings>]> = [
    ["only a view mode", { viewMode: "split" }, { viewMode: "split" }],
    ["every key of the wrong type", { themeId: 3, viewMode: "diagonal", importedThemes: {}, onboardingComplete: "yes", vimMotions: 0 }, {}],
    ["some right, some wrong", { themeId: "rose-pine", vimMotions: "false", onboardingComplete: true }, { themeId: "rose-pine", onboardingComplete: true }],
    ["not an object", [1, 2], {}],
    ["null", null, {}],
    ["broken theme entries dropped", { importedThemes: [theme("ok"), { name: 1 }, "x"] }, { importedThemes: [theme("ok")] }],
  ];
  it.each(cases)("%s", (_name, stored, expected) => {
    expect(settingsFromStored(stored)).toEqual({ ...defaultSettings, ...expected });
  });

  it("writes the defaults when nothing is stored", () => {
    expect(readSettings()).toEqual(defaultSettings);
    expect(storage.getItem(SETTINGS_KEY)).toBe(JSON.stringify(defaultSettings));
  });

  it("leaves text that does not parse untouched", () => {
    storage.setItem(SETTINGS_KEY, "{not json");
    expect(readSettings()).toEqual(defaultSettings);
    expect(storage.getItem(SETTINGS_KEY)).toBe("{not json");
  });

  it("works without storage", () => {
    removeStorage();
    expect(readSettings()).toEqual(defaultSettings);
    expect(storedThemeId()).toBe("tokyo-night");
  });

  it("reads the theme id for the first paint without writing", () => {
    expect(storedThemeId()).toBe("tokyo-night");
    expect(storage.getItem(SETTINGS_KEY)).toBeNull();
    storage.setItem(SETTINGS_KEY, JSON.stringify({ themeId: "github-dark" }));
    expect(storedThemeId()).toBe("github-dark");
  });
});

describe("settings store", () => {
  it("writes all five keys in order after a change", () => {
    storage.setItem(SETTINGS_KEY, JSON.stringify({ viewMode: "split" }));
    const store = createSettingsStore();
    expect(store.getState().viewMode).toBe("split");
    store.getState().setVimMotions(false);
    expect(storage.getItem(SETTINGS_KEY)).toBe(
      '{"themeId":"tokyo-night","viewMode":"split","importedThemes":[],"onboardingComplete":false,"vimMotions":false}',
    );
  });

  it("toggles the view mode both ways", () => {
    const store = createSettingsStore();
    store.getState().toggleViewMode();
    expect(store.getState().viewMode).toBe("split");
    store.getState().toggleViewMode();
    expect(store.getState().viewMode).toBe("unified");
  });

  it("re-importing a theme replaces it and moves it to the end", () => {
    const store = createSettingsStore();
    store.getState().addImportedTheme(theme("kanagawa", "#111111"));
    store.getState().addImportedTheme(theme("everforest"));
    store.getState().addImportedTheme(theme("kanagawa", "#222222"));
    expect(store.getState().importedThemes.map((t) => [t.name, t.cssVars.bg])).toEqual([
      ["everforest", "#000000"],
      ["kanagawa", "#222222"],
    ]);
  });

  it("adopting an imported theme stores it, replacing one of its name, and wears it", () => {
    const store = createSettingsStore();
    store.getState().adoptImportedTheme(theme("kanagawa", "#111111"));
    store.getState().setThemeId("rose-pine");
    store.getState().adoptImportedTheme(theme("kanagawa", "#222222"));
    expect(store.getState()).toMatchObject({ themeId: "nvim-kanagawa", importedThemes: [{ name: "kanagawa", cssVars: { bg: "#222222" } }] });
    expect(JSON.parse(storage.getItem(SETTINGS_KEY)!)).toMatchObject({ themeId: "nvim-kanagawa" });
  });

  it("keeps working when storage refuses writes", () => {
    const store = createSettingsStore();
    storage.failWrites = true;
    store.getState().completeOnboarding();
    expect(store.getState().onboardingComplete).toBe(true);
  });
});
