// Highlighter colour themes of the built-in UI themes, one chunk each.
import type { ThemeRegistration } from "shiki/core";
import type { builtinHighlightThemeNames } from "./highlightCatalog";

type ThemeModule = Promise<{ default: ThemeRegistration }>;

export const builtinHighlightThemes: Record<(typeof builtinHighlightThemeNames)[number], () => ThemeModule> & Record<string, () => ThemeModule> = {
  "tokyo-night": () => import("@shikijs/themes/tokyo-night"),
  "gruvbox-dark-medium": () => import("@shikijs/themes/gruvbox-dark-medium"),
  "github-dark": () => import("@shikijs/themes/github-dark"),
  "catppuccin-mocha": () => import("@shikijs/themes/catppuccin-mocha"),
  "rose-pine": () => import("@shikijs/themes/rose-pine"),
};
