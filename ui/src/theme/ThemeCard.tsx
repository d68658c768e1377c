import { Check } from "lucide-react";
import { Badge } from "../kit/badge";
import { cn } from "../lib/cn";
import type { Theme } from "./themes";
import { ThemeThumbnail } from "./ThemeThumbnail";

/** A theme to pick: its thumbnail over its name, an "nvim" badge when imported, a check mark when current. */
export function ThemeCard({ theme, current, onPick }: { theme: Theme; current: boolean; onPick: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={current}
      onClick={onPick}
      data-theme-id={theme.id}
      className={cn(
        "overflow-hidden rounded-lg border text-left outline-none transition-colors focus-visible:ring-2 focus-visible:ring-focus-ring",
        current ? "border-accent" : "border-border hover:border-border-strong",
      )}
    >
      <ThemeThumbnail theme={theme} />
      <div className="flex items-center gap-1.5 border-t border-border bg-panel px-2.5 py-2 text-xs">
        <span className="min-w-0 truncate text-fg">{theme.name}</span>
        {theme.source === "imported" && (
          <Badge size="sm" mono>
            nvim
          </Badge>
        )}
        {current && <Check className="ml-auto size-3.5 shrink-0 text-accent" aria-label="current" />}
      </div>
    </button>
  );
}
