import { useMemo } from "react";
import { useSettingsStore } from "../stores/settingsStore";
import { themeFromImported, type Theme } from "../theme/themes";
import { registerImportedHighlightTheme } from "./highlighter";

/** The imported Neovim themes as UI themes, their highlighter themes registered. */
export function useImportedThemes(): Theme[] {
  const imported = useSettingsStore((s) => s.importedThemes);
  return useMemo(() => {
    // Registered while rendering, before any child asks the highlighter for them.
    for (const t of imported) registerImportedHighlightTheme("nvim:" + t.name, t.textmate);
    return imported.map(themeFromImported);
  }, [imported]);
}
