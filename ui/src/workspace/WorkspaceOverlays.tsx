import type { FileDiff } from "../backend/types";
import { CommandPalette } from "../review/CommandPalette";
import { ShortcutsDialog } from "../review/ShortcutsDialog";
import { useDiffStore } from "../stores/diffStore";
import { useSettingsStore } from "../stores/settingsStore";
import { sourceActions, type RangePair } from "../stores/sourceActions";
import { useTheme } from "../theme/useTheme";
import type { Overlays } from "./useOverlays";

/** The palette and the shortcuts dialog over the review, driving its stores. */
export interface WorkspaceOverlaysProps {
  overlays: Overlays;
  files: readonly FileDiff[];
  range: RangePair;
  onSwitchRepo(): void;
}

export function WorkspaceOverlays({ overlays, files, range, onSwitchRepo }: WorkspaceOverlaysProps) {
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
        onSetSource={(kind) => void sourceActions.chooseKind(kind, range)}
        onSetViewMode={setViewMode}
        onSelectTheme={setThemeId}
        onSwitchRepo={onSwitchRepo}
      />
      <ShortcutsDialog open={overlays.shortcutsOpen} onOpenChange={overlays.setShortcutsOpen} vim={vimMotions} />
    </>
  );
}
