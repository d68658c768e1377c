import * as Tooltip from "@radix-ui/react-tooltip";
import { CircleCheck, MessageSquare } from "lucide-react";
import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { getBackend } from "../backend/getBackend";
import type { DiffSource, FileDiff } from "../backend/types";
import { benchOff, Measured } from "../app/benchProbe";
import { DrawBoundary } from "../kit/draw-boundary";
import { TooltipContent } from "../kit/tooltip";
import { cn } from "../lib/cn";
import { useStages } from "../lib/frames";
import { buildFileTree, flattenTree, reviewProgress, treeFilePaths } from "../nav/fileTree";
import { fileRows, type ViewRow } from "../nav/rows";
import { usePlainKeys } from "../nav/usePlainKeys";
import { useVimKeys } from "../nav/useVimKeys";
import { CommentsPanel } from "../review/comments/CommentsPanel";
import { drawsRows } from "../review/diff/DiffView";
import { FileHeader } from "../review/diff/FileHeader";
import { FileTree, type FileTreeProps } from "../review/FileTree";
import { DiffSummary } from "../review/header/DiffSummary";
import { HEADER_FRAME, WorkspaceHeader } from "../review/header/WorkspaceHeader";
import { commentCounts, useCommentsStore } from "../stores/commentsStore";
import { useDiffStore } from "../stores/diffStore";
import { useRepoStore } from "../stores/repoStore";
import { currentIdentity, reviewActions } from "../stores/reviewActions";
import { useReviewedStore } from "../stores/reviewedStore";
import { followReviewState } from "../stores/reviewStatePush";
import { useSettingsStore } from "../stores/settingsStore";
import { sourceActions } from "../stores/sourceActions";
import { useTheme } from "../theme/useTheme";
import { useConfiguredAgents } from "../review/comments/configuredAgents";
import type { ConfiguredAgent } from "../review/comments/CommentsPanel";
import { BasePrompt, LoadFailed, LoadingSkeleton, NoFiles, NoFileSelected, SwitchPending } from "./DiffPlaceholders";
import { SourcePicker, treeShown, useRangeChoice } from "./SourcePicker";
import { STATUS_FRAME, StatusBar, useScrollPosition } from "./StatusBar";
import { scrollCommentsPane } from "../review/comments/paneScroll";
import { useCommentsPane } from "../review/comments/useCommentsPane";
import { useOverlays } from "./useOverlays";
import { useReviewBinding, useUndoViewedKey, useViewedSet } from "./useReviewMarks";
import { useWorkspaceNav } from "./useWorkspaceNav";
import { composerDrawn, shownPane, type CommentPlace } from "./position";
import { usePositionStore } from "./positionStore";
import { WorkspaceDiff } from "./WorkspaceDiff";
import { WhichKeyPopup } from "./WhichKeyPopup";
import { diffPaneContent, keyMode, renamedFiles } from "./workspaceModel";
import { WorkspaceOverlays } from "./WorkspaceOverlays";

const NO_FILES: FileDiff[] = [];
const NO_PATHS: string[] = [];
const NO_ROWS: ViewRow[] = [];
// Drawn over the pane's content, which would hide an inset shadow of the pane itself.
const FOCUS_RING = "after:pointer-events-none after:absolute after:inset-0 after:z-30 after:ring-2 after:ring-accent/40 after:ring-inset after:content-['']";

function toggled<T>(set: ReadonlySet<T>, item: T, on = !set.has(item)): ReadonlySet<T> {
  const next = new Set(set);
  if (on) next.add(item);
  else next.delete(item);
  return next;
}

export interface ReviewWorkspaceProps {
  onOpenSettings(): void;
  onSwitchRepo(): void;
}

/** The review screen: the change of the open repository, read and commented on by keyboard or mouse. */
export function ReviewWorkspace(props: ReviewWorkspaceProps) {
  const repo = useRepoStore((s) => s.repo);
  useReviewBinding();
  if (!repo) return null;
  return <OpenWorkspace {...props} />;
}

function OpenWorkspace({ onOpenSettings, onSwitchRepo }: ReviewWorkspaceProps) {
  // Each answer of an open (refs, commits, the watch, comments) is read by the
  // part that shows it, so it redraws that part alone; this reads only what
  // lays the review out.
  const diff = useDiffStore((s) => s.diff);
  const loading = useDiffStore((s) => s.loading);
  // While another source loads, the review left stays drawn; keys, marks and
  // the palette act on the live state, which holds no diff until the new one is in.
  const leaving = useDiffStore((s) => (s.loading && s.diff === null ? s.leaving : null));
  const error = useDiffStore((s) => s.error);
  const source = useDiffStore((s) => s.source);
  const selectedPath = useDiffStore((s) => s.selectedPath);
  const selectPath = useDiffStore((s) => s.selectPath);
  const viewMode = useSettingsStore((s) => s.viewMode);
  const setViewMode = useSettingsStore((s) => s.setViewMode);
  const vimMotions = useSettingsStore((s) => s.vimMotions);
  const { theme } = useTheme();
  const review = useDiffStore(currentIdentity) ?? "";
  const stale = leaving !== null;
  const shownReview = leaving?.review ?? review;
  const viewed = useViewedSet(shownReview);
  const range = useRangeChoice();
  const overlays = useOverlays();
  const position = useScrollPosition();
  const [collapsedDirs, setCollapsedDirs] = useState<ReadonlySet<string>>(new Set());
  const [commentsOpen, setCommentsOpen] = useState(false);
  const [composerFocused, setComposerFocused] = useState(false);
  // In the window the whole screen is more than one frame's work: the panes
  // come first, then the header, then the tree, the status line and the
  // overlays, each in a frame of its own (the first diff waits its turn too).
  const stages = useStages(3);
  const headerShown = stages >= 2;
  const rest = stages >= 3;
  const commentsPane = useRef<HTMLDivElement>(null);

  useEffect(() => followReviewState({ diff: useDiffStore, reviewed: useReviewedStore, comments: useCommentsStore }), []);

  const shownDiff = leaving?.diff ?? diff;
  const shownPath = leaving ? leaving.selectedPath : selectedPath;
  const files = shownDiff?.files ?? NO_FILES;
  const tree = useMemo(() => buildFileTree(files), [files]);
  const treePaths = useMemo(() => treeFilePaths(tree), [tree]);
  const treeRows = useMemo(() => flattenTree(tree, collapsedDirs), [tree, collapsedDirs]);
  const treeVisiblePaths = useMemo(() => treeRows.flatMap((n) => (n.kind === "file" ? [n.path] : [])), [treeRows]);
  const allFilePaths = stale ? NO_PATHS : treePaths;
  const visibleFilePaths = stale ? NO_PATHS : treeVisiblePaths;
  const progress = useMemo(() => reviewProgress(files, viewed), [files, viewed]);
  const toggleDir = useCallback((path: string) => setCollapsedDirs((set) => toggled(set, path)), []);

  // A big file's first draw may take a while: the list answers the click at
  // once and the file is drawn in a render React can split.
  const chosen = files.find((f) => f.path === shownPath) ?? null;
  const deferred = useDeferredValue(useMemo(() => ({ review: shownReview, file: chosen }), [shownReview, chosen]));
  // Another review's file is drawn with its tree: its rows are what a switch waits for.
  const file = deferred.review === shownReview ? deferred.file : chosen;
  const filePath = file?.path ?? null;

  const content = diffPaneContent({
    loading: loading && !stale,
    needsBase: source.kind === "branchVsBase" && source.base === null,
    error,
    fileCount: shownDiff ? files.length : null,
    fileShown: file !== null,
    fileChosen: shownPath !== null,
    chosenInDiff: files.some((f) => f.path === shownPath),
  });
  // A file that left the change keeps its place, drawn with nothing in it.
  const gonePath = content === "gone" && !stale ? shownPath : null;
  const drawnFile = content === "file" ? file : null;
  const renderLarge = usePositionStore((s) => s.renderLarge);
  // A file whose drawing failed holds no composer, whatever the store holds.
  const [fileDrawFailed, setFileDrawFailed] = useState(false);
  const drawable = drawnFile !== null && drawsRows(drawnFile, renderLarge) && !fileDrawFailed;
  // The one list of rows: the view draws it and the keys move over it.
  const rows = useMemo(() => fileRows(drawnFile, viewMode, drawable), [drawnFile, viewMode, drawable]);
  // The shown file's comments, the same array while they stay the same, so a
  // comment on another file does not redraw the diff.
  const fileComments = useCommentsStore(useShallow((s) => s.comments.filter((c) => c.file === filePath)));
  const moves = useMemo(() => renamedFiles(files), [files]);

  const nav = useWorkspaceNav({
    review,
    selectedPath,
    drawnFile: stale ? null : drawnFile,
    drawnRows: stale ? NO_ROWS : rows,
    mode: viewMode,
    drawnComments: fileComments,
    gonePath,
    moves,
    allFilePaths,
    visibleFilePaths,
    commentsOpen,
    selectPath,
    toggleViewed: reviewActions.toggleViewed,
    toggleDirOf: (path, open) => {
      const holder = flattenTree(tree, new Set()).find((n) => n.kind === "dir" && n.children.some((c) => c.path === path));
      if (holder) setCollapsedDirs((set) => toggled(set, holder.path, !open));
    },
    closeOverlays: overlays.closeTop,
    togglePalette: overlays.togglePalette,
    toggleShortcuts: overlays.toggleShortcuts,
    scrollComments: (px) => scrollCommentsPane(commentsPane.current, px),
  });
  // Insert mode and the hidden comments pane last only while a composer is drawn.
  const composing = usePositionStore((s) => composerDrawn(s, { review, drawable: drawable || gonePath !== null }));
  const searchOpen = usePositionStore((s) => s.searchOpen);
  const focusedPane = usePositionStore((s) => shownPane(s, { review, drawable: drawable || gonePath !== null, commentsOpen }));
  const whichKey = usePositionStore((s) => s.whichKey);
  const pendingText = usePositionStore((s) => s.pendingText);
  const commentsShown = commentsOpen && !composing;
  const agents = useConfiguredAgents(commentsShown);

  // INSERT while the focus is in the drawn composer; a click elsewhere leaves it drawn and the keys NORMAL.
  const mode = keyMode(composing && composerFocused, searchOpen);
  useVimKeys({ ...nav.actions }, vimMotions, mode);
  usePlainKeys(
    { ...nav.plain, onUnified: () => setViewMode("unified"), onSplit: () => setViewMode("split"), onShortcuts: overlays.toggleShortcuts },
    !vimMotions,
  );
  useUndoViewedKey();

  const reportPosition = useCallback((fraction: number | null) => filePath !== null && position.report(filePath, fraction), [filePath, position]);
  const fileQueued = useMemo(() => commentCounts(fileComments).queued, [fileComments]);
  const undelivered = useCommentsStore((s) => commentCounts(s.comments).queued);
  const commentTotal = useCommentsStore((s) => s.comments.length);

  useCommentsPane(setCommentsOpen, composing);

  const onSubmitted = useCallback(() => setCommentsOpen(true), []);
  const closeComments = useCallback(() => setCommentsOpen(false), []);
  const rangeNow = range.now;
  const chooseKind = useCallback((kind: DiffSource["kind"]) => void sourceActions.chooseKind(kind, rangeNow()), [rangeNow]);
  // The review being left is only drawn: its controls must not mark or send anything in the review loading.
  const staleNow = useRef(stale);
  staleNow.current = stale;
  // Another review's tree follows its file by a render: the file's rows are what the reader waits for.
  const treeView = useMemo(
    () => ({ review: shownReview, nodes: treeRows, selectedPath: shownPath, viewed, progress }),
    [shownReview, treeRows, shownPath, viewed, progress],
  );
  const treeBefore = useDeferredValue(treeView);
  const treeDrawn = treeBefore.review === shownReview ? treeView : treeBefore;
  const treeStale = stale || treeDrawn !== treeView;
  const treeStaleNow = useRef(treeStale);
  treeStaleNow.current = treeStale;
  const treeSelect = useCallback((path: string) => !treeStaleNow.current && selectPath(path), [selectPath]);
  const treeToggleViewed = useCallback((path: string) => !treeStaleNow.current && reviewActions.toggleViewed(path), []);
  const toggleFileViewed = useCallback(() => !staleNow.current && filePath !== null && reviewActions.toggleViewed(filePath), [filePath]);
  const openInEditor = useCallback(() => {
    const root = useDiffStore.getState().root;
    // Its result is not shown: the editor opens or it does not.
    if (root !== null && filePath !== null)
      void getBackend()
        .then((b) => b.openInEditor(root, filePath))
        .catch(() => {});
  }, [filePath]);
  const sendFile = useCallback(() => {
    if (staleNow.current) return;
    if (filePath !== null) void useCommentsStore.getState().sendFile(filePath);
    setCommentsOpen(true);
  }, [filePath]);

  const focusRing = (which: "tree" | "diff" | "comments") => vimMotions && focusedPane === which;

  return (
    <Tooltip.Provider delayDuration={500} skipDelayDuration={200}>
      {vimMotions && <WhichKeyPopup prefix={whichKey} />}
      {headerShown ? (
        <HeaderBar onSourceKind={chooseKind} onOpenPalette={overlays.togglePalette} onOpenSettings={onOpenSettings} onSwitchRepo={onSwitchRepo} />
      ) : (
        <div className={HEADER_FRAME} data-tavro-drag-region />
      )}
      <div className="flex min-h-0 flex-1">
        <nav
          className={cn("flex w-36 shrink-0 flex-col border-r bg-panel sm:w-76", focusRing("tree") ? "border-accent/60" : "border-border")}
          data-pane="tree"
          data-pane-focused={focusRing("tree") ? "" : undefined}
        >
          {rest && <SourcePicker range={range} />}
          {rest && treeShown(source) && (
            <TreePane
              stale={treeStale}
              nodes={treeDrawn.nodes}
              selectedPath={treeDrawn.selectedPath}
              viewed={treeDrawn.viewed}
              progress={treeDrawn.progress}
              onSelect={treeSelect}
              onToggleViewed={treeToggleViewed}
              collapsedDirs={collapsedDirs}
              onToggleDir={toggleDir}
            />
          )}
        </nav>
        <section
          className={cn("relative flex min-w-0 flex-1 flex-col bg-code-bg", focusRing("diff") && FOCUS_RING)}
          data-pane="diff"
          data-pane-focused={focusRing("diff") ? "" : undefined}
        >
          <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border bg-panel px-3 text-xs text-fg-faint">
            {shownDiff && <DiffSummary files={files.length} adds={shownDiff.totalAdds} dels={shownDiff.totalDels} />}
            {source.kind === "commit" && <CommitLabel rev={source.rev} />}
            {progress.complete && (
              <span className="flex items-center gap-1 text-ok">
                <CircleCheck className="size-3.5" aria-hidden />
                All files reviewed
              </span>
            )}
            <button
              type="button"
              aria-pressed={commentsShown}
              data-testid="comments-toggle"
              onClick={() => setCommentsOpen(!commentsShown)}
              className={cn("ml-auto flex items-center gap-1.5 rounded-md px-2 py-1", commentsShown ? "bg-accent-muted text-fg" : "hover:text-fg")}
            >
              <MessageSquare className="size-3.5" aria-hidden />
              Comments
              {commentTotal > 0 && <span className="font-mono tabular-nums">{commentTotal}</span>}
            </button>
          </div>
          {stale && <SwitchPending />}
          {content === "loading" && <LoadingSkeleton />}
          {content === "basePrompt" && <BasePrompt />}
          {content === "error" && <LoadFailed error={error!} />}
          {content === "noFiles" && <NoFilesHere source={source} />}
          {content === "noFile" && <NoFileSelected />}
          {/* A file and its place once it left the change are one part, so its search bar and composer stay put. */}
          {(content === "file" || content === "gone") && (
            <StaleHold stale={stale}>
              {error !== null && <LoadFailed error={error} inline />}
              {drawnFile && (
                <FileHeader
                  file={drawnFile}
                  viewed={viewed.has(drawnFile.path)}
                  undeliveredCount={fileQueued}
                  onToggleViewed={toggleFileViewed}
                  onOpenInEditor={openInEditor}
                  onSendFeedback={sendFile}
                />
              )}
              <DrawBoundary message="Something went wrong drawing this file." resetKey={drawnFile} onCaught={setFileDrawFailed}>
                <WorkspaceDiff
                  file={drawnFile}
                  path={drawnFile?.path ?? shownPath!}
                  rows={rows}
                  review={review}
                  mode={viewMode}
                  shikiTheme={theme.shikiTheme}
                  showCursor={vimMotions}
                  comments={fileComments}
                  nav={nav}
                  onPositionChange={reportPosition}
                  onSubmitted={onSubmitted}
                  onComposerFocus={setComposerFocused}
                />
              </DrawBoundary>
            </StaleHold>
          )}
        </section>
        {commentsShown && (
          <div
            ref={commentsPane}
            className={cn("relative flex min-h-0 shrink-0", focusRing("comments") && FOCUS_RING)}
            data-pane="comments"
            data-pane-focused={focusRing("comments") ? "" : undefined}
          >
            <CommentsPane agents={agents} onClose={closeComments} onOpenSettings={onOpenSettings} onSelect={nav.jumpTo} />
          </div>
        )}
      </div>
      {rest ? (
        <StatusBar mode={mode} path={shownPath} position={position} pendingText={pendingText} undeliveredCount={undelivered} vim={vimMotions} />
      ) : (
        <div className={STATUS_FRAME} />
      )}
      {rest && <WorkspaceOverlays overlays={overlays} files={diff?.files ?? NO_FILES} onSetSource={chooseKind} onSwitchRepo={onSwitchRepo} />}
    </Tooltip.Provider>
  );
}

interface HeaderBarProps {
  onSourceKind(kind: DiffSource["kind"]): void;
  onOpenPalette(): void;
  onOpenSettings(): void;
  onSwitchRepo(): void;
}

/** The header, reading the repository, the source kind and the watch itself, so nothing else redraws it. */
const HeaderBar = memo(function HeaderBar(props: HeaderBarProps) {
  const repo = useRepoStore((s) => s.repo);
  const sourceKind = useDiffStore((s) => s.source.kind);
  const watching = useDiffStore((s) => s.watching);
  const watchError = useDiffStore((s) => s.watchError);
  const refreshing = useDiffStore((s) => s.refreshing);
  const pendingChange = useDiffStore((s) => s.pendingChange);
  const viewMode = useSettingsStore((s) => s.viewMode);
  const setViewMode = useSettingsStore((s) => s.setViewMode);
  if (!repo) return null;
  return (
    <Measured id="header">
      <WorkspaceHeader
        repo={repo}
        sourceKind={sourceKind}
        viewMode={viewMode}
        watching={watching}
        watchError={watchError}
        refreshing={refreshing}
        pendingChange={pendingChange}
        onViewMode={setViewMode}
        {...props}
      />
    </Measured>
  );
});

/** The file tree, redrawn only when one of its props changes; inert while it shows the review being left. */
const TreePane = memo(function TreePane({ stale, ...props }: FileTreeProps & { stale: boolean }) {
  return (
    <Measured id="tree">
      <StaleHold stale={stale}>{benchOff("tree") ? null : <FileTree {...props} />}</StaleHold>
    </Measured>
  );
});

/**
 * What stays of the review being left while the next one loads. Its controls
 * do nothing then (see `staleNow`): marking it inert, or dimming it, restyles
 * and repaints the whole pane twice per switch.
 */
function StaleHold({ stale, children }: { stale: boolean; children: ReactNode }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col" aria-busy={stale || undefined} data-stale={stale ? "" : undefined}>
      {children}
    </div>
  );
}

function NoFilesHere({ source }: { source: DiffSource }) {
  const watching = useDiffStore((s) => s.watching);
  return <NoFiles source={source} watching={watching} />;
}

/** The comments pane, reading the comments itself. */
const CommentsPane = memo(function CommentsPane({
  agents,
  onClose,
  onOpenSettings,
  onSelect,
}: {
  agents: ConfiguredAgent[];
  onClose(): void;
  onOpenSettings(): void;
  onSelect(comment: CommentPlace): void;
}) {
  const comments = useCommentsStore((s) => s.comments);
  const agentOffline = useCommentsStore((s) => s.agentOffline);
  const delivering = useCommentsStore((s) => s.delivering);
  return (
    <Measured id="comments">
      <DrawBoundary message="Something went wrong drawing the comments." resetKey={comments}>
        <CommentsPanel
          comments={comments}
          agents={agents}
          agentOffline={agentOffline}
          delivering={delivering}
          onClose={onClose}
          onOpenSettings={onOpenSettings}
          onSelect={onSelect}
          onSend={(id) => void useCommentsStore.getState().sendComment(id)}
          onSendAll={() => void reviewActions.sendAll()}
          onRemove={(id) => useCommentsStore.getState().removeComment(id)}
        />
      </DrawBoundary>
    </Measured>
  );
});

/** The commit on screen: its summary when it is among the loaded commits, else its short id. */
function CommitLabel({ rev }: { rev: string }) {
  // Only this commit's summary: a page of older commits must not redraw anything.
  const summary = useRepoStore((s) => s.commits.find((c) => c.id === rev)?.summary ?? null);
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <span className="min-w-0 truncate font-mono text-fg-muted">{summary ?? rev.slice(0, 8)}</span>
      </Tooltip.Trigger>
      <TooltipContent>{summary ?? rev}</TooltipContent>
    </Tooltip.Root>
  );
}
