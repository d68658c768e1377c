import { useEffect, useState } from "react";
import { useStore } from "zustand";
import type { ImportedTheme } from "../backend/types";
import { Badge } from "../kit/badge";
import { Button } from "../kit/button";
import { Spinner } from "../kit/spinner";
import { cn } from "../lib/cn";
import { themeFromImported } from "./themes";
import { createImporterStore, previewHighlightName } from "./importer";
import { ThemePreview } from "./ThemePreview";

/** Finds Neovim, lists its colour schemes and previews one as a Tavro theme. */
export function NeovimImporter(props: { onCreate: (theme: ImportedTheme) => void }) {
  const [own] = useState(() => createImporterStore());
  const state = useStore(own);
  // Neovim is asked afresh each time the importer is shown.
  useEffect(() => void own.getState().detect(), [own]);

  const { detection } = state;
  if (detection.kind === "checking") {
    return (
      <p className="flex items-center gap-2 text-sm text-fg-muted" data-testid="nvim-importer">
        <Spinner /> Looking for Neovim…
      </p>
    );
  }
  if (detection.kind === "missing") {
    return (
      <p className="text-sm text-fg-muted" data-testid="nvim-importer">
        Neovim not found — built-in themes only for now.
      </p>
    );
  }
  return (
    <div className="flex min-w-0 flex-col gap-3" data-testid="nvim-importer">
      <p className="font-mono text-xs text-fg-muted" data-testid="nvim-version">
        {detection.version} · {detection.schemes.length} colorschemes
      </p>
      {detection.schemes.length > 0 && (
        <div className="flex max-h-40 flex-wrap gap-1.5 overflow-y-auto" role="group" aria-label="Colorschemes">
          {detection.schemes.map((name) => (
            <button
              key={name}
              type="button"
              aria-pressed={state.selected === name}
              onClick={() => void own.getState().choose(name)}
              className={cn(
                "rounded-md border px-2 py-1 font-mono text-xs transition-colors outline-none focus-visible:ring-2 focus-visible:ring-focus-ring",
                state.selected === name
                  ? "border-accent bg-accent-muted text-fg"
                  : "border-border bg-panel text-fg-muted hover:border-border-strong hover:text-fg",
              )}
            >
              {name}
            </button>
          ))}
        </div>
      )}
      {state.error && (
        <p className="text-sm text-danger" role="alert" data-testid="nvim-import-error">
          {state.error}
        </p>
      )}
      {state.importing && !state.theme && (
        <p className="flex items-center gap-2 text-sm text-fg-muted">
          <Spinner /> Importing {state.selected}…
        </p>
      )}
      {state.theme && <PreviewCard theme={state.theme} onContinue={() => props.onCreate(state.theme!)} />}
    </div>
  );
}

const SWATCHES = [
  ["background", "bg"],
  ["accent", "accent"],
  ["additions", "add-fg"],
  ["deletions", "del-fg"],
] as const;

function PreviewCard({ theme, onContinue }: { theme: ImportedTheme; onContinue: () => void }) {
  const record = themeFromImported(theme);
  return (
    <div className="flex flex-col gap-3 rounded-lg border border-border bg-panel p-3" data-testid="nvim-preview">
      <div className="flex items-center gap-2">
        <span className="text-sm font-medium text-fg">New theme</span>
        <Badge size="sm" mono variant="accent">
          nvim · {theme.name}
        </Badge>
      </div>
      <ThemePreview cssVars={record.cssVars} shikiTheme={previewHighlightName(theme.name)} compact />
      <div className="flex items-center gap-3">
        <div className="flex gap-1">
          {SWATCHES.map(([title, variable]) => (
            <span key={variable} title={title} className="size-4 rounded-sm border border-border" style={{ background: theme.cssVars[variable] }} />
          ))}
        </div>
        <span className="min-w-0 truncate font-mono text-xs text-fg-muted">
          {theme.cssVars.bg} · {theme.cssVars.accent}
        </span>
        <Button variant="primary" size="sm" className="ml-auto" onClick={onContinue}>
          Continue
        </Button>
      </div>
    </div>
  );
}
