import * as Dialog from "@radix-ui/react-dialog";
import { ArrowLeft, Plus } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { ImportedTheme } from "../backend/types";
import { Button } from "../kit/button";
import { Switch } from "../kit/switch";
import { ThemeCard } from "../theme/ThemeCard";
import { DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../kit/dialog";
import { APP_VERSION } from "../lib/version";
import { useSettingsStore } from "../stores/settingsStore";
import { useUpdaterStore } from "../stores/updaterStore";
import type { Theme } from "../theme/themes";
import { useAllThemes } from "../theme/useAllThemes";
import { useTheme } from "../theme/useTheme";
import { AgentSetupCards } from "../agents/AgentCards";
import { NeovimImporter } from "../theme/NeovimImporter";
import { UpdateCard, type UpdateAction } from "./UpdateCard";

function Section({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-4" aria-label={title}>
      <div>
        <h2 className="text-base font-semibold text-fg">{title}</h2>
        <p className="text-sm text-fg-muted">{description}</p>
      </div>
      {children}
    </section>
  );
}

const grid = "grid grid-cols-2 gap-3 sm:grid-cols-3";
const label = "text-xs font-medium tracking-wide text-fg-faint uppercase";

function ThemeSection() {
  const themes = useAllThemes();
  const themeId = useSettingsStore((s) => s.themeId);
  const setThemeId = useSettingsStore((s) => s.setThemeId);
  const [importing, setImporting] = useState(false);
  const builtin = themes.filter((t) => t.source === "builtin");
  const imported = themes.filter((t) => t.source === "imported");
  const card = (t: Theme) => <ThemeCard key={t.id} theme={t} current={t.id === themeId} onPick={() => setThemeId(t.id)} />;
  const create = (theme: ImportedTheme) => {
    useSettingsStore.getState().adoptImportedTheme(theme);
    setImporting(false);
  };
  return (
    <Section title="Theme" description="Pick one, or bring your own from Neovim.">
      {builtin.length > 0 && (
        <div className="flex flex-col gap-2">
          <span className={label}>Built-in</span>
          <div className={grid}>{builtin.map(card)}</div>
        </div>
      )}
      <div className="flex flex-col gap-2">
        <span className={label}>Your themes</span>
        <div className={grid}>
          {imported.map(card)}
          <button
            type="button"
            onClick={() => setImporting(true)}
            className="flex min-h-24 flex-col items-center justify-center gap-1 rounded-lg border border-dashed border-border-strong text-fg-muted outline-none transition-colors hover:border-accent hover:text-fg focus-visible:ring-2 focus-visible:ring-focus-ring"
            data-testid="import-tile"
          >
            <span className="flex items-center gap-1 font-mono text-xs text-fg-faint">
              <Plus className="size-3" aria-hidden />
              nvim
            </span>
            <span className="text-sm">Import from Neovim…</span>
          </button>
        </div>
      </div>
      <Dialog.Root open={importing} onOpenChange={setImporting}>
        <DialogContent className="max-w-xl">
          <DialogHeader>
            <DialogTitle>Import from Neovim</DialogTitle>
            <DialogDescription>Pick a colorscheme to preview it, then create a Tavro theme from it.</DialogDescription>
          </DialogHeader>
          <NeovimImporter onCreate={create} />
        </DialogContent>
      </Dialog.Root>
    </Section>
  );
}

function VimMotionsSwitch() {
  const on = useSettingsStore((s) => s.vimMotions);
  const setVimMotions = useSettingsStore((s) => s.setVimMotions);
  return (
    <div className="flex items-center gap-3 rounded-lg border border-border bg-panel p-4">
      <p className="flex-1 text-sm text-fg-muted">
        <span className="font-medium text-fg">Vim motions</span> in the diff viewer
      </p>
      <Switch checked={on} onCheckedChange={setVimMotions} aria-label="Vim motions" />
    </div>
  );
}

function UpdateSection() {
  const state = useUpdaterStore((s) => s.state);
  const run = (action: UpdateAction) => void useUpdaterStore.getState()[action]();
  return <UpdateCard state={state} onAction={run} />;
}

/** Everything the user can change: theme, agents, vim motions and updates. */
export function SettingsScreen(props: { onBack: () => void }) {
  const { theme } = useTheme();
  return (
    <div className="flex min-h-0 flex-1 flex-col bg-bg" data-testid="settings-screen">
      <header className="flex h-11 shrink-0 items-center gap-3 border-b border-border bg-panel px-3" data-tavro-drag-region>
        <Button variant="ghost" size="sm" onClick={props.onBack}>
          <ArrowLeft className="size-4" aria-hidden />
          Back to review
        </Button>
        <h1 className="text-sm font-semibold text-fg">Settings</h1>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto" data-testid="settings-scroll">
        <div className="mx-auto flex max-w-3xl flex-col gap-10 px-6 py-8">
          <ThemeSection />
          <Section title="Agents" description="Set up the coding agents that can open reviews in Tavro and receive your review comments.">
            <AgentSetupCards />
          </Section>
          <Section
            title="Vim motions"
            description="Borrow vim's grammar for navigating the diff: a cursor line with j/k, counts, gg/G, folds, ]c change-nav, / search, and pane focus. Arrows and the mouse always work — turning this off only drops the letter grammar."
          >
            <VimMotionsSwitch />
          </Section>
          <Section title="Updates" description="Tavro updates itself in place. Nothing downloads or installs until you say so.">
            <UpdateSection />
          </Section>
          <footer className="font-mono text-xs text-fg-faint">
            Tavro v{APP_VERSION} · {theme.name}
          </footer>
        </div>
      </div>
    </div>
  );
}
