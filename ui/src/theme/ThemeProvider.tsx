import { createContext, useLayoutEffect, useMemo, type ReactNode } from "react";
import { applyTheme, builtinThemes, findBuiltinTheme, type Theme } from "./themes";

export interface ThemeContextValue {
  theme: Theme;
  themes: Theme[];
  setThemeId(id: string): void;
}

export const ThemeContext = createContext<ThemeContextValue | null>(null);

export interface ThemeProviderProps {
  themeId: string;
  onThemeChange?: (id: string) => void;
  extraThemes?: Theme[];
  children?: ReactNode;
}

export function ThemeProvider({ themeId, onThemeChange, extraThemes, children }: ThemeProviderProps) {
  const themes = useMemo(() => (extraThemes && extraThemes.length > 0 ? [...builtinThemes, ...extraThemes] : builtinThemes), [extraThemes]);
  const theme = useMemo(() => themes.find((t) => t.id === themeId) ?? findBuiltinTheme(themeId), [themes, themeId]);

  // Before paint, so no frame shows the previous colours.
  useLayoutEffect(() => applyTheme(theme), [theme]);

  const value = useMemo<ThemeContextValue>(() => ({ theme, themes, setThemeId: (id) => onThemeChange?.(id) }), [theme, themes, onThemeChange]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}
