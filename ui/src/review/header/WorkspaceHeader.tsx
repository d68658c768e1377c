import * as Tooltip from "@radix-ui/react-tooltip";
import { Columns2, FileDiff, GitBranch, GitCommitHorizontal, GitCompareArrows, GitMerge, Rows2, Search, Settings } from "lucide-react";
import type { ReactNode } from "react";
import type { DiffSource, RepoInfo } from "../../backend/types";
import { Button } from "../../kit/button";
import { Kbd } from "../../kit/kbd";
import { TooltipContent } from "../../kit/tooltip";
import { cn } from "../../lib/cn";
import type { ViewMode } from "../../stores/settings";
import type { UpdateState } from "../../stores/updateMachine";
import { useUpdaterStore } from "../../stores/updaterStore";
import { settingsButtonText } from "./headerText";
import { SegmentedControl, type Segment } from "./SegmentedControl";

export type SourceKind = DiffSource["kind"];

export const SOURCE_SEGMENTS: readonly Segment<SourceKind>[] = [
  { value: "workingTree", label: "Working tree", icon: FileDiff, hideLabelOnMobile: true },
  { value: "commit", label: "Commit", icon: GitCommitHorizontal, hideLabelOnMobile: true },
  { value: "range", label: "Range", icon: GitCompareArrows, hideLabelOnMobile: true },
  { value: "branchVsBase", label: "Branch", icon: GitMerge, hideLabelOnMobile: true },
];

export const VIEW_SEGMENTS: readonly Segment<ViewMode>[] = [
  { value: "unified", label: "Unified", icon: Rows2 },
  { value: "split", label: "Split", icon: Columns2 },
];

export interface WorkspaceHeaderProps {
  repo: RepoInfo;
  sourceKind: SourceKind;
  viewMode: ViewMode;
  watching: boolean;
  /** Why the working tree is not watched, when the watch could not start. */
  watchError: string | null;
  refreshing: boolean;
  pendingChange: boolean;
  onSourceKind: (kind: SourceKind) => void;
  onViewMode: (mode: ViewMode) => void;
  onOpenPalette: () => void;
  onOpenSettings: () => void;
  onSwitchRepo: () => void;
}

function WithTooltip({ tip, children }: { tip: string; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <TooltipContent>{tip}</TooltipContent>
    </Tooltip.Root>
  );
}

/** The header's size and frame, which its placeholder shares while the screen mounts. */
export const HEADER_FRAME = "h-11 shrink-0 border-b border-border bg-panel";

/** The review screen's top bar; its bare surface moves the window. */
export function WorkspaceHeader(props: WorkspaceHeaderProps) {
  const { repo, sourceKind, viewMode, watching, watchError, refreshing, pendingChange } = props;
  const updateState = useUpdaterStore((s) => s.state);
  return (
    <header className={`flex items-center gap-2 px-2 select-none ${HEADER_FRAME}`} data-tavro-drag-region data-testid="workspace-header">
      <WithTooltip tip="Switch repository">
        <Button variant="ghost" size="sm" className="min-w-0 gap-2 px-2" onClick={props.onSwitchRepo} data-testid="repo-button">
          <span className="truncate text-sm font-semibold text-fg">{repo.name}</span>
          <span className="hidden min-w-0 items-center gap-1 rounded-sm border border-border bg-panel-raised px-1.5 py-0.5 font-mono text-[10px] text-fg-muted sm:inline-flex">
            <GitBranch className="size-3 shrink-0" aria-hidden />
            <span className="truncate" data-testid="branch-chip">
              {repo.branch ?? "detached"}
            </span>
          </span>
        </Button>
      </WithTooltip>
      {sourceKind === "workingTree" &&
        (watching ? <WatchState busy={refreshing || pendingChange} syncing={refreshing} /> : watchError !== null && <WatchFailed cause={watchError} />)}
      <div className="h-full min-w-4 flex-1" data-tavro-drag-region />
      <SegmentedControl label="Diff source" segments={SOURCE_SEGMENTS} value={sourceKind} onChange={props.onSourceKind} />
      <SegmentedControl label="View mode" segments={VIEW_SEGMENTS} value={viewMode} onChange={props.onViewMode} className="max-[480px]:hidden" />
      <WithTooltip tip="Command palette">
        <Button variant="ghost" size="sm" aria-label="Open command palette" onClick={props.onOpenPalette}>
          <Search className="size-4" aria-hidden />
          <Kbd className="hidden lg:inline-flex">⌘K</Kbd>
        </Button>
      </WithTooltip>
      <SettingsButton state={updateState} onClick={props.onOpenSettings} />
    </header>
  );
}

function WatchState({ busy, syncing }: { busy: boolean; syncing: boolean }) {
  return (
    <WithTooltip tip="Watch mode: this diff refreshes when files change on disk.">
      <span className="flex shrink-0 items-center gap-1.5 text-[11px] text-fg-faint" data-testid="watch-state">
        <span className={cn("size-1.5 rounded-full", busy ? "animate-tavro-pulse text-accent" : "bg-ok")} aria-hidden />
        {syncing ? "syncing" : "watching"}
      </span>
    </WithTooltip>
  );
}

function WatchFailed({ cause }: { cause: string }) {
  return (
    <span
      role="status"
      className="flex min-w-0 items-center gap-1.5 overflow-hidden text-[11px] whitespace-nowrap text-danger"
      data-testid="watch-state"
      title={cause}
    >
      <span className="size-1.5 shrink-0 rounded-full bg-danger" aria-hidden />
      {`Not watching: ${cause}`}
    </span>
  );
}

export function SettingsButton({ state, onClick }: { state: UpdateState; onClick: () => void }) {
  const t = settingsButtonText(state);
  return (
    <WithTooltip tip={t.tooltip}>
      <Button variant="ghost" size="icon-sm" className="relative" aria-label={t.label} onClick={onClick}>
        <Settings className="size-4" aria-hidden />
        {t.dot && <span className="absolute top-1 right-1 size-1.5 rounded-full bg-accent" data-testid="update-dot" />}
      </Button>
    </WithTooltip>
  );
}
