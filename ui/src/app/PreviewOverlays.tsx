import type { FileDiff } from "../backend/types";
import { CommandPalette } from "../review/CommandPalette";
import { ShortcutsDialog } from "../review/ShortcutsDialog";
import { useDiffStore } from "../stores/diffStore";
import { useSettingsStore } from "../stores/settingsStore";
import { chooseSourceKind, closeRepository } from "../stores/sourceActions";
import { useTheme } from "../theme/useTheme";
import type { Overlays } from "./useOverlays";

/** The palette and the shortcuts dialog over the review, driving its stores. */
export function PreviewOverlays({ overlays, files }: { overlays: Overlays; files: readonly FileDiff[] }) {
  const sourceKind = useDiffStore((s) => s.source.kind);
  const selectPath = useDiffStore((s) => s.selectPath);
  const setViewMode = useSettingsStore((s) => s.setViewMode);
  const vimMotions = useSettingsStore((s) => s.vimMotions);
  const { theme, setThemeId } = useTheme();
  return (
    <>
      <CommandPalette
        open={overlays.paletteOpen}
        onOpenChange={overlays.setPaletteOpen}
        files={files}
        currentThemeId={theme.id}
        currentSourceKind={sourceKind}
        onSelectFile={selectPath}
        onSetSource={(kind) => void chooseSourceKind(kind)}
        onSetViewMode={setViewMode}
        onSelectTheme={setThemeId}
        onSwitchRepo={closeRepository}
      />
      <ShortcutsDialog open={overlays.shortcutsOpen} onOpenChange={overlays.setShortcutsOpen} vim={vimMotions} />
    </>
  );
}
