import { Check } from "lucide-react";
import { useCallback, useState } from "react";
import { getBackend } from "../backend/getBackend";
import type { ImportedTheme } from "../backend/types";
import { Badge } from "../kit/badge";
import { Button } from "../kit/button";
import { KbdKey } from "../kit/kbd";
import { useKeys } from "../keys/shortcuts";
import { cn } from "../lib/cn";
import { useFocusOnMount } from "../lib/useFocusOnMount";
import { NeovimImporter } from "../theme/NeovimImporter";
import { useSettingsStore } from "../stores/settingsStore";
import { builtinThemes } from "../theme/themes";
import { ThemeCard } from "../theme/ThemeCard";
import { useTheme } from "../theme/useTheme";
import { AgentStep } from "../agents/AgentStep";
import { askClaudeInstalled } from "../agents/agentStep";
import { ProductMark } from "./ProductMark";

type Step = "brand" | "theme" | "agent";

export function OnboardingScreen({ onComplete }: { onComplete: () => void }) {
  const [step, setStep] = useState<Step>("brand");
  // Asked at once, so the answer is usually in by the time the theme is picked.
  const [claudeInstalled] = useState(() => askClaudeInstalled(async () => (await getBackend()).agentStatus()));
  const finish = useCallback(() => {
    useSettingsStore.getState().completeOnboarding();
    onComplete();
  }, [onComplete]);
  const startReviewing = async () => {
    if (await claudeInstalled) setStep("agent");
    else finish();
  };
  return (
    <main className="relative flex min-h-0 flex-1 flex-col overflow-y-auto" data-testid="onboarding" data-step={step}>
      {step === "brand" && <BrandStep onContinue={() => setStep("theme")} />}
      {step === "theme" && <ThemeStep onStart={() => void startReviewing()} />}
      {step === "agent" && <AgentStep onDone={finish} />}
    </main>
  );
}

function BrandStep({ onContinue }: { onContinue: () => void }) {
  // Enter anywhere on the step; on a focused control or under a dialog it is theirs.
  useKeys("screen", (event) => {
    if (event.key !== "Enter") return false;
    onContinue();
    return true;
  });
  return (
    <div className="m-auto flex max-w-md flex-col items-center gap-5 px-6 py-10 text-center">
      <ProductMark className="size-20" />
      <h1 className="text-2xl font-semibold text-fg">Review before you push.</h1>
      <p className="text-sm leading-relaxed text-fg-muted">
        Tavro is a local code-review app. Review your working tree, commits, or branch against its base with a real diff view before you push.
      </p>
      <Button variant="primary" size="lg" autoFocus onClick={onContinue} className="px-8">
        Continue
      </Button>
      <p className="flex items-center gap-1 text-xs text-fg-faint">
        Press <KbdKey>Enter</KbdKey> to continue
      </p>
    </div>
  );
}

function ThemeStep({ onStart }: { onStart: () => void }) {
  const { theme } = useTheme();
  const setThemeId = useSettingsStore((s) => s.setThemeId);
  const [importing, setImporting] = useState(false);
  const nvimCurrent = theme.id.startsWith("nvim-");
  const created = (imported: ImportedTheme) => {
    useSettingsStore.getState().adoptImportedTheme(imported);
    setImporting(false);
  };
  const heading = useFocusOnMount<HTMLHeadingElement>();
  const tile = "flex flex-col overflow-hidden rounded-lg border text-left transition-colors outline-none focus-visible:ring-2 focus-visible:ring-focus-ring";
  return (
    <>
      <div className="mx-auto flex w-full max-w-3xl flex-1 flex-col gap-5 px-6 pt-12 pb-6">
        <div>
          <h1 ref={heading} tabIndex={-1} className="text-xl font-semibold text-fg outline-none">
            Pick a theme
          </h1>
          <p className="mt-1 max-w-xl text-sm text-fg-muted">
            Tavro ships with five. Or bring the one you already read code in — import your Neovim colorscheme and Tavro will create a matching theme.
          </p>
        </div>
        <div className="grid grid-cols-3 gap-3" data-testid="theme-grid">
          {builtinThemes.map((t) => (
            <ThemeCard key={t.id} theme={t} current={t.id === theme.id} onPick={() => setThemeId(t.id)} />
          ))}
          <button
            type="button"
            aria-expanded={importing}
            data-testid="nvim-tile"
            onClick={() => setImporting(!importing)}
            className={cn(tile, "justify-center gap-1 border-dashed px-4 py-3", nvimCurrent ? "border-accent" : "border-border hover:border-border-strong")}
          >
            {nvimCurrent ? (
              <>
                <span className="flex items-center gap-2 text-sm font-medium text-fg">
                  {theme.name}
                  <Check className="size-4 text-accent" />
                </span>
                <span className="flex items-center gap-2 text-xs text-fg-muted">
                  Your Neovim theme
                  <Badge size="sm" mono>
                    nvim
                  </Badge>
                </span>
              </>
            ) : (
              <>
                <span className="font-mono text-sm text-fg">nvim</span>
                <span className="text-sm text-fg-muted">Use your Neovim theme</span>
                <span className="text-xs text-fg-faint">Import a colorscheme</span>
              </>
            )}
          </button>
        </div>
        {importing && (
          <div className="rounded-lg border border-border bg-panel p-4" data-testid="nvim-panel">
            <NeovimImporter onCreate={created} />
          </div>
        )}
        <p className="text-xs text-fg-faint">Change it any time in Settings.</p>
      </div>
      <div className="sticky bottom-0 flex items-center justify-between border-t border-border bg-panel px-6 py-3">
        <span className="text-sm text-fg-muted">You can change this any time in Settings.</span>
        <Button variant="primary" size="lg" onClick={onStart}>
          Start reviewing
        </Button>
      </div>
    </>
  );
}
