import { memo } from "react";
import { Measured } from "../app/benchProbe";
import type { DiffSource, FileDiff } from "../backend/types";
import { CommandPalette } from "../review/CommandPalette";
import { ShortcutsDialog } from "../review/ShortcutsDialog";
import { useDiffStore } from "../stores/diffStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useTheme } from "../theme/useTheme";
import type { Overlays } from "./useOverlays";

/** The palette and the shortcuts dialog over the review, driving its stores. */
export interface WorkspaceOverlaysProps {
  overlays: Overlays;
  files: readonly FileDiff[];
  onSetSource(kind: DiffSource["kind"]): void;
  onSwitchRepo(): void;
}

/** Redrawn when an overlay opens or closes or the files change, not with the rest of the review. */
export const WorkspaceOverlays = memo(function WorkspaceOverlays({ overlays, files, onSetSource, onSwitchRepo }: WorkspaceOverlaysProps) {
  const sourceKind = useDiffStore((s) => s.source.kind);
  const selectPath = useDiffStore((s) => s.selectPath);
  const setViewMode = useSettingsStore((s) => s.setViewMode);
  const vimMotions = useSettingsStore((s) => s.vimMotions);
  const { theme, setThemeId } = useTheme();
  return (
    <Measured id="overlays">
      <CommandPalette
        open={overlays.paletteOpen}
        onOpenChange={overlays.setPaletteOpen}
        files={files}
        currentThemeId={theme.id}
        currentSourceKind={sourceKind}
        onSelectFile={selectPath}
        onSetSource={onSetSource}
        onSetViewMode={setViewMode}
        onSelectTheme={setThemeId}
        onSwitchRepo={onSwitchRepo}
      />
      <ShortcutsDialog open={overlays.shortcutsOpen} onOpenChange={overlays.setShortcutsOpen} vim={vimMotions} />
    </Measured>
  );
});
