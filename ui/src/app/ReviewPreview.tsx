import { MessageSquare } from "lucide-react";
import { useCallback, useDeferredValue, useMemo, useState } from "react";
import { getBackend } from "../backend/getBackend";
import type { FileDiff } from "../backend/types";
import { cn } from "../lib/cn";
import { buildFileTree, flattenTree, reviewProgress, treeFilePaths } from "../nav/fileTree";
import { usePlainKeys } from "../nav/usePlainKeys";
import { useVimKeys } from "../nav/useVimKeys";
import { CommentComposer } from "../review/CommentComposer";
import { CommentsPanel } from "../review/CommentsPanel";
import { DiffView } from "../review/DiffView";
import { FileHeader } from "../review/FileHeader";
import { FileTree } from "../review/FileTree";
import { DiffSummary } from "../review/header/DiffSummary";
import { commentCounts, useCommentsStore } from "../stores/commentsStore";
import { useDiffStore } from "../stores/diffStore";
import { commentCountByHunk as countByHunk, reviewActions } from "../stores/reviewActions";
import { useSettingsStore } from "../stores/settingsStore";
import { useTheme } from "../theme/useTheme";
import { useConfiguredAgents } from "./configuredAgents";
import { PreviewOverlays } from "./PreviewOverlays";
import { useCommentsPane } from "./useCommentsPane";
import type { Overlays } from "./useOverlays";
import { usePreviewNavigation } from "./usePreviewNavigation";
import { ScrollPositionLabel, useScrollPosition } from "./ScrollPosition";
import { SourcePicker, treeShown, type RangeChoice } from "./SourcePicker";
import { useUndoViewedKey, useViewedSet } from "./useReviewMarks";

const NO_FILES: FileDiff[] = [];
const NO_MATCHES: ReadonlySet<number> = new Set();

const noop = () => {};

function toggled<T>(set: ReadonlySet<T>, item: T, on = !set.has(item)): ReadonlySet<T> {
  const next = new Set(set);
  if (on) next.add(item);
  else next.delete(item);
  return next;
}

/** Today's review screen: the file tree and one file's diff, moved through by keyboard or mouse. */
export function ReviewPreview({ range, overlays }: { range: RangeChoice; overlays: Overlays }) {
  const diff = useDiffStore((s) => s.diff);
  const loading = useDiffStore((s) => s.loading);
  const error = useDiffStore((s) => s.error);
  const selectedPath = useDiffStore((s) => s.selectedPath);
  const selectPath = useDiffStore((s) => s.selectPath);
  const viewMode = useSettingsStore((s) => s.viewMode);
  const setViewMode = useSettingsStore((s) => s.setViewMode);
  const vimMotions = useSettingsStore((s) => s.vimMotions);
  const { theme } = useTheme();
  const source = useDiffStore((s) => s.source);

  const root = useDiffStore((s) => s.root);
  const viewed = useViewedSet();
  const comments = useCommentsStore((s) => s.comments);
  const agentOffline = useCommentsStore((s) => s.agentOffline);
  const agents = useConfiguredAgents();
  const [collapsedDirs, setCollapsedDirs] = useState<ReadonlySet<string>>(new Set());
  const position = useScrollPosition();

  const files = diff?.files ?? NO_FILES;
  const tree = useMemo(() => buildFileTree(files), [files]);
  const allFilePaths = useMemo(() => treeFilePaths(tree), [tree]);
  const visibleFilePaths = useMemo(() => flattenTree(tree, collapsedDirs).flatMap((n) => (n.kind === "file" ? [n.path] : [])), [tree, collapsedDirs]);
  const progress = useMemo(() => reviewProgress(files, viewed), [files, viewed]);

  const toggleDir = useCallback((path: string) => setCollapsedDirs((set) => toggled(set, path)), []);

  const nav = usePreviewNavigation({
    selectedPath,
    allFilePaths,
    visibleFilePaths,
    selectPath,
    toggleViewed: reviewActions.toggleViewed,
    toggleDirOf: (path, open) => {
      const holder = flattenTree(tree, new Set()).find((n) => n.kind === "dir" && n.children.some((c) => c.path === path));
      if (holder) setCollapsedDirs((set) => toggled(set, holder.path, !open));
    },
  });
  useVimKeys({ ...nav.actions, openPalette: overlays.togglePalette, shortcuts: overlays.toggleShortcuts }, vimMotions, nav.composer ? "insert" : "normal");
  usePlainKeys({ ...nav.plain, onUnified: () => setViewMode("unified"), onSplit: () => setViewMode("split"), onShortcuts: overlays.toggleShortcuts }, !vimMotions);
  useUndoViewedKey();

  // A big file's first draw may take a while: the list answers the click at
  // once and the file is drawn in a render React can split.
  const file = useDeferredValue(files.find((f) => f.path === selectedPath) ?? null);

  const filePath = file?.path ?? null;
  const commentCountByHunk = useMemo(() => countByHunk(comments, filePath), [comments, filePath]);
  const fileQueued = useMemo(() => commentCounts(comments.filter((c) => c.file === filePath)).queued, [comments, filePath]);

  const anchor = nav.composer;
  const pane = useCommentsPane({
    composerOpen: anchor !== null,
    selectedPath,
    drawnPath: filePath,
    selectPath,
    moveCursorTo: nav.moveCursorTo,
    onRowsChange: nav.onRowsChange,
  });
  const composerSlot = useMemo(() => {
    if (!anchor || anchor.file !== file?.path) return null;
    const element = (
      <CommentComposer
        key={anchor.file + "\0" + anchor.hunk}
        anchor={anchor}
        onCancel={nav.closeComposer}
        onSubmit={({ kind, body }) => {
          void useCommentsStore.getState().submitComment({ file: anchor.file, hunk: anchor.hunk, selection: anchor.selection, kind, body });
          nav.closeComposer();
          pane.setOpen(true);
        }}
      />
    );
    return { hunk: anchor.hunk, afterRow: anchor.afterRow, selectionRows: anchor.selectionRows, element };
  }, [anchor, file, nav.closeComposer, pane.setOpen]);


  return (
    <div className="flex min-h-0 flex-1">
      <nav className={cn("flex w-76 shrink-0 flex-col border-r bg-panel", nav.pane === "tree" && vimMotions ? "border-accent/60" : "border-border")} data-pane="tree">
        <SourcePicker range={range} />
        {treeShown(source) && (
          <FileTree
            files={files}
            selectedPath={selectedPath}
            viewed={viewed}
            progress={progress}
            onSelect={selectPath}
            onToggleViewed={reviewActions.toggleViewed}
            collapsedDirs={collapsedDirs}
            onToggleDir={toggleDir}
          />
        )}
      </nav>
      <section className="flex min-w-0 flex-1 flex-col bg-code-bg" data-pane="diff">
        <div className="flex h-9 shrink-0 items-center gap-2 border-b border-border bg-panel px-3 text-xs text-fg-faint">
          {diff && <DiffSummary files={files.length} adds={diff.totalAdds} dels={diff.totalDels} />}
          <ScrollPositionLabel position={position} />
          <button
            type="button"
            aria-pressed={pane.shown}
            onClick={() => pane.setOpen(!pane.shown)}
            className={cn("flex items-center gap-1.5 rounded-md px-2 py-1", pane.shown ? "bg-accent-muted text-fg" : "hover:text-fg")}
          >
            <MessageSquare className="size-3.5" aria-hidden />
            Comments
            {comments.length > 0 && <span className="font-mono tabular-nums">{comments.length}</span>}
          </button>
        </div>
        {error && <p className="p-4 text-sm text-danger">{error}</p>}
        {!error && loading && <p className="p-4 text-sm text-fg-faint">Loading diff…</p>}
        {!error && !loading && !treeShown(source) && (
          <div className="flex flex-col items-center gap-1 p-10 text-center">
            <p className="text-sm font-medium text-fg">Choose a base branch to compare against</p>
            <p className="text-xs text-fg-faint">Select the branch this work will merge into from the sidebar.</p>
          </div>
        )}
        {!error && !loading && diff && diff.files.length === 0 && <p className="p-4 text-sm text-fg-faint">Nothing to review.</p>}
        {!error && !loading && diff && diff.files.length > 0 && !file && <p className="p-4 text-sm text-fg-faint">Select a file to review.</p>}
        {file && (
          <>
            <FileHeader
              file={file}
              viewed={viewed.has(file.path)}
              undeliveredCount={fileQueued}
              onToggleViewed={() => reviewActions.toggleViewed(file.path)}
              onOpenInEditor={() => {
                // Its result is not shown: the editor opens or it does not.
                if (root !== null) void getBackend().then((b) => b.openInEditor(root, file.path)).catch(() => {});
              }}
              onSendFeedback={() => {
                void useCommentsStore.getState().sendFile(file.path);
                pane.setOpen(true);
              }}
            />
            <DiffView
              file={file}
              mode={viewMode}
              shikiTheme={theme.shikiTheme}
              cursor={nav.cursor}
              showCursor={vimMotions}
              closedHunks={nav.closedHunks}
              searchMatches={NO_MATCHES}
              currentMatchRow={null}
              commentCountByHunk={commentCountByHunk}
              commentComposer={composerSlot}
              onRowsChange={pane.onRowsChange}
              onPositionChange={position.report}
              onToggleFold={nav.toggleFold}
              onCursorTo={nav.moveCursorTo}
              onCommentHunk={nav.openComposer}
            />
          </>
        )}
      </section>
      {pane.shown && (
        <div className="flex min-h-0 shrink-0" data-pane="comments">
          <CommentsPanel
            comments={comments}
            agents={agents}
            agentOffline={agentOffline}
            onClose={() => pane.setOpen(false)}
            // The settings screen does not exist yet.
            onOpenSettings={noop}
            onSelect={pane.select}
            onSend={(id) => void useCommentsStore.getState().sendComment(id)}
            onSendAll={() => void reviewActions.sendAll()}
            onRemove={(id) => useCommentsStore.getState().removeComment(id)}
          />
        </div>
      )}
      <PreviewOverlays overlays={overlays} files={files} range={range.pair} />
    </div>
  );
}
