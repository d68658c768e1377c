import { useDiffStore } from "../stores/diffStore";
import { useRepoStore } from "../stores/repoStore";
import { useSettingsStore } from "../stores/settingsStore";
import { sourceActions } from "../stores/sourceActions";
import { WorkspaceHeader } from "../review/header/WorkspaceHeader";
import { ReviewPreview } from "./ReviewPreview";
import { useRangePair } from "./SourcePicker";
import { useOverlays } from "./useOverlays";

export interface ReviewScreenProps {
  onOpenSettings(): void;
  onSwitchRepository(): void;
}

/** The review screen: its header over today's review preview. */
export function ReviewScreen({ onOpenSettings, onSwitchRepository }: ReviewScreenProps) {
  const repo = useRepoStore((s) => s.repo);
  const source = useDiffStore((s) => s.source);
  const watching = useDiffStore((s) => s.watching);
  const refreshing = useDiffStore((s) => s.refreshing);
  const pendingChange = useDiffStore((s) => s.pendingChange);
  const viewMode = useSettingsStore((s) => s.viewMode);
  const setViewMode = useSettingsStore((s) => s.setViewMode);
  const range = useRangePair();
  const overlays = useOverlays();
  if (!repo) return null;
  return (
    <>
      <WorkspaceHeader
        repo={repo}
        source={source}
        viewMode={viewMode}
        watching={watching}
        refreshing={refreshing}
        pendingChange={pendingChange}
        onSourceKind={(kind) => void sourceActions.chooseKind(kind, range.pair)}
        onViewMode={setViewMode}
        onOpenPalette={overlays.togglePalette}
        onOpenSettings={onOpenSettings}
        onSwitchRepo={onSwitchRepository}
      />
      <ReviewPreview range={range} overlays={overlays} />
    </>
  );
}
