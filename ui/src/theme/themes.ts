import type { ImportedTheme } from "../backend/types";

export interface Theme {
  id: string;
  name: string;
  appearance: "dark" | "light" | string;
  shikiTheme: string;
  source: "builtin" | "imported";
  cssVars: Record<string, string>;
}

/** The 26 variables every colour of the UI is read through. */
export const themeVariables = [
  "bg",
  "panel",
  "panel-raised",
  "border",
  "border-strong",
  "fg",
  "fg-muted",
  "fg-faint",
  "accent",
  "accent-fg",
  "accent-muted",
  "focus-ring",
  "ok",
  "warn",
  "danger",
  "add-bg",
  "add-bg-strong",
  "add-fg",
  "del-bg",
  "del-bg-strong",
  "del-fg",
  "hunk-bg",
  "hunk-fg",
  "line-no",
  "code-bg",
  "selection",
] as const;

export const builtinThemes: Theme[] = [
  {
    id: "tokyo-night",
    name: "Tokyo Night",
    appearance: "dark",
    shikiTheme: "tokyo-night",
    source: "builtin",
    cssVars: {
      bg: "#16161e",
      panel: "#1a1b26",
      "panel-raised": "#1f2335",
      border: "rgba(169, 177, 214, 0.10)",
      "border-strong": "rgba(169, 177, 214, 0.22)",
      fg: "#c0caf5",
      "fg-muted": "#a9b1d6",
      "fg-faint": "#565f89",
      accent: "#7aa2f7",
      "accent-fg": "#16161e",
      "accent-muted": "rgba(122, 162, 247, 0.14)",
      "focus-ring": "rgba(122, 162, 247, 0.55)",
      ok: "#9ece6a",
      warn: "#e0af68",
      danger: "#f7768e",
      "add-bg": "rgba(158, 206, 106, 0.13)",
      "add-bg-strong": "rgba(158, 206, 106, 0.32)",
      "add-fg": "#9ece6a",
      "del-bg": "rgba(247, 118, 142, 0.13)",
      "del-bg-strong": "rgba(247, 118, 142, 0.32)",
      "del-fg": "#f7768e",
      "hunk-bg": "rgba(122, 162, 247, 0.08)",
      "hunk-fg": "#7aa2f7",
      "line-no": "#3b4261",
      "code-bg": "#1a1b26",
      selection: "rgba(122, 162, 247, 0.25)",
    },
  },
  {
    id: "catppuccin-mocha",
    name: "Catppuccin Mocha",
    appearance: "dark",
    shikiTheme: "catppuccin-mocha",
    source: "builtin",
    cssVars: {
      bg: "#1e1e2e",
      panel: "#181825",
      "panel-raised": "#242438",
      border: "rgba(205, 214, 244, 0.10)",
      "border-strong": "rgba(205, 214, 244, 0.22)",
      fg: "#cdd6f4",
      "fg-muted": "#bac2de",
      "fg-faint": "#6c7086",
      accent: "#89b4fa",
      "accent-fg": "#1e1e2e",
      "accent-muted": "rgba(137, 180, 250, 0.14)",
      "focus-ring": "rgba(137, 180, 250, 0.55)",
      ok: "#a6e3a1",
      warn: "#f9e2af",
      danger: "#f38ba8",
      "add-bg": "rgba(166, 227, 161, 0.13)",
      "add-bg-strong": "rgba(166, 227, 161, 0.32)",
      "add-fg": "#a6e3a1",
      "del-bg": "rgba(243, 139, 168, 0.13)",
      "del-bg-strong": "rgba(243, 139, 168, 0.32)",
      "del-fg": "#f38ba8",
      "hunk-bg": "rgba(137, 180, 250, 0.08)",
      "hunk-fg": "#89b4fa",
      "line-no": "#45475a",
      "code-bg": "#181825",
      selection: "rgba(137, 180, 250, 0.25)",
    },
  },
  {
    id: "rose-pine",
    name: "Rosé Pine",
    appearance: "dark",
    shikiTheme: "rose-pine",
    source: "builtin",
    cssVars: {
      bg: "#191724",
      panel: "#1f1d2e",
      "panel-raised": "#26233a",
      border: "rgba(224, 222, 244, 0.10)",
      "border-strong": "rgba(224, 222, 244, 0.22)",
      fg: "#e0def4",
      "fg-muted": "#908caa",
      "fg-faint": "#6e6a86",
      accent: "#c4a7e7",
      "accent-fg": "#191724",
      "accent-muted": "rgba(196, 167, 231, 0.16)",
      "focus-ring": "rgba(196, 167, 231, 0.55)",
      ok: "#9ccfd8",
      warn: "#f6c177",
      danger: "#eb6f92",
      "add-bg": "rgba(156, 207, 216, 0.13)",
      "add-bg-strong": "rgba(156, 207, 216, 0.32)",
      "add-fg": "#9ccfd8",
      "del-bg": "rgba(235, 111, 146, 0.13)",
      "del-bg-strong": "rgba(235, 111, 146, 0.32)",
      "del-fg": "#eb6f92",
      "hunk-bg": "rgba(196, 167, 231, 0.08)",
      "hunk-fg": "#c4a7e7",
      "line-no": "#403d52",
      "code-bg": "#1f1d2e",
      selection: "rgba(196, 167, 231, 0.25)",
    },
  },
  {
    id: "github-dark",
    name: "GitHub Dark",
    appearance: "dark",
    shikiTheme: "github-dark",
    source: "builtin",
    cssVars: {
      bg: "#0d1117",
      panel: "#010409",
      "panel-raised": "#161b22",
      border: "rgba(240, 246, 252, 0.10)",
      "border-strong": "rgba(240, 246, 252, 0.22)",
      fg: "#e6edf3",
      "fg-muted": "#848d97",
      "fg-faint": "#6e7681",
      accent: "#2f81f7",
      "accent-fg": "#ffffff",
      "accent-muted": "rgba(47, 129, 247, 0.15)",
      "focus-ring": "rgba(47, 129, 247, 0.55)",
      ok: "#3fb950",
      warn: "#d29922",
      danger: "#f85149",
      "add-bg": "rgba(46, 160, 67, 0.15)",
      "add-bg-strong": "rgba(46, 160, 67, 0.40)",
      "add-fg": "#3fb950",
      "del-bg": "rgba(248, 81, 73, 0.13)",
      "del-bg-strong": "rgba(248, 81, 73, 0.40)",
      "del-fg": "#f85149",
      "hunk-bg": "rgba(56, 139, 253, 0.10)",
      "hunk-fg": "#2f81f7",
      "line-no": "#484f58",
      "code-bg": "#0d1117",
      selection: "rgba(47, 129, 247, 0.30)",
    },
  },
  {
    id: "gruvbox-dark",
    name: "Gruvbox Dark",
    appearance: "dark",
    shikiTheme: "gruvbox-dark-medium",
    source: "builtin",
    cssVars: {
      bg: "#1d2021",
      panel: "#282828",
      "panel-raised": "#32302f",
      border: "rgba(235, 219, 178, 0.10)",
      "border-strong": "rgba(235, 219, 178, 0.22)",
      fg: "#ebdbb2",
      "fg-muted": "#bdae93",
      "fg-faint": "#7c6f64",
      accent: "#83a598",
      "accent-fg": "#1d2021",
      "accent-muted": "rgba(131, 165, 152, 0.16)",
      "focus-ring": "rgba(131, 165, 152, 0.55)",
      ok: "#b8bb26",
      warn: "#fabd2f",
      danger: "#fb4934",
      "add-bg": "rgba(184, 187, 38, 0.13)",
      "add-bg-strong": "rgba(184, 187, 38, 0.32)",
      "add-fg": "#b8bb26",
      "del-bg": "rgba(251, 73, 52, 0.13)",
      "del-bg-strong": "rgba(251, 73, 52, 0.32)",
      "del-fg": "#fb4934",
      "hunk-bg": "rgba(131, 165, 152, 0.08)",
      "hunk-fg": "#83a598",
      "line-no": "#504945",
      "code-bg": "#282828",
      selection: "rgba(131, 165, 152, 0.25)",
    },
  },
];

export const defaultTheme: Theme = builtinThemes[0];

export function findBuiltinTheme(id: string | null | undefined): Theme {
  return builtinThemes.find((t) => t.id === id) ?? defaultTheme;
}

export function importedThemeId(name: string): string {
  return "nvim-" + name;
}

export function themeFromImported(imported: ImportedTheme): Theme {
  return {
    id: importedThemeId(imported.name),
    name: imported.name,
    appearance: imported.appearance,
    shikiTheme: "nvim:" + imported.name,
    source: "imported",
    cssVars: imported.cssVars,
  };
}

/** Writes the theme's variables on the element; variables it lacks keep their previous values. */
export function applyTheme(theme: Theme, element: HTMLElement = document.documentElement): void {
  for (const [name, value] of Object.entries(theme.cssVars)) element.style.setProperty("--" + name, value);
  element.setAttribute("data-theme", theme.id);
  element.style.colorScheme = theme.appearance;
}
