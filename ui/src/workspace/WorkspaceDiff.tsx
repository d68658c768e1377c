// The file view of the review: the search bar and the diff view, drawn from
// the position store, with the composer in its slot. A file a reload took out
// of the change keeps its place here, with its search bar and its composer.
import { memo, useMemo } from "react";
import type { FileDiff } from "../backend/types";
import { Measured } from "../app/benchProbe";
import { findMatchingRows } from "../nav/cursor";
import type { ViewRow } from "../nav/rows";
import { CommentComposer } from "../review/diff/CommentComposer";
import { DiffView } from "../review/diff/DiffView";
import type { ViewMode } from "../stores/settings";
import { useCommentsStore } from "../stores/commentsStore";
import { FileGone } from "./DiffPlaceholders";
import { composerDrawn, currentDraft, hunkCounts, type CommentPlace } from "./position";
import { usePositionStore } from "./positionStore";
import { SearchBar } from "./SearchBar";
import type { WorkspaceNav } from "./useWorkspaceNav";
import { matchOrdinal } from "./workspaceModel";

const NO_MATCHES: number[] = [];

export interface WorkspaceDiffProps {
  /** The file drawn; none when it has left the change. */
  file: FileDiff | null;
  /** The selected file's path. */
  path: string;
  /** The file's rows as the keys move over them (see fileRows). */
  rows: ViewRow[];
  review: string;
  mode: ViewMode;
  shikiTheme: string;
  showCursor: boolean;
  /** The comments and notes recorded on the file. */
  comments: readonly CommentPlace[];
  nav: WorkspaceNav;
  onPositionChange(fraction: number | null): void;
  /** After a comment or note was handed to the comments store. */
  onSubmitted(): void;
  /** Whether the focus is in the composer, which makes the keys INSERT. */
  onComposerFocus(focused: boolean): void;
}

export const WorkspaceDiff = memo(function WorkspaceDiff({
  file,
  path,
  rows,
  review,
  mode,
  shikiTheme,
  showCursor,
  comments,
  nav,
  onPositionChange,
  onSubmitted,
  onComposerFocus,
}: WorkspaceDiffProps) {
  const cursor = usePositionStore((s) => s.cursor);
  const closedHunks = usePositionStore((s) => s.closedHunks);
  const query = usePositionStore((s) => s.query);
  const searchOpen = usePositionStore((s) => s.searchOpen);
  const renderLarge = usePositionStore((s) => s.renderLarge);
  const places = usePositionStore((s) => s.places);
  const anchor = usePositionStore((s) => s.composer);
  const draft = usePositionStore(currentDraft);
  const shown = usePositionStore((s) => composerDrawn(s, { review, drawable: true }) && s.composer!.file === path);
  const parked = usePositionStore((s) => Object.values(s.drafts).some((d) => d.review === review && d.file === path));

  const matches = useMemo(() => (query === "" ? NO_MATCHES : findMatchingRows(rows, query)), [rows, query]);
  const matchSet = useMemo(() => new Set(matches), [matches]);
  const ordinal = matchOrdinal(matches, cursor.index);
  const commentCountByHunk = useMemo(() => hunkCounts(rows, places, comments), [rows, places, comments]);

  const slot = useMemo(() => {
    if (!shown || !anchor) return null;
    const element = (
      // Another anchor gets a fresh composer (and the focus); its slot stays.
      <CommentComposer
        key={`${anchor.review}\0${anchor.file}\0${anchor.opened}`}
        anchor={anchor}
        draft={draft}
        onDraft={nav.setDraft}
        onFocusChange={onComposerFocus}
        onCancel={nav.closeComposer}
        onSubmit={({ kind, body }) => {
          // The hunk's header as it is now: the composer follows its hunk through reloads.
          void useCommentsStore.getState().submitComment({ file: anchor.file, hunk: anchor.hunk, selection: anchor.selection, kind, body });
          nav.closeComposer();
          onSubmitted();
        }}
      />
    );
    return { anchor, element, id: `${anchor.opened}\0${anchor.selection}` };
  }, [shown, anchor, draft, nav, onSubmitted, onComposerFocus]);

  return (
    <Measured id="diff">
      <div className="relative flex min-h-0 flex-1 flex-col">
        {searchOpen && (
          <SearchBar
            query={query}
            matchCount={matches.length}
            ordinal={ordinal}
            onQuery={nav.setQuery}
            onPrev={nav.searchPrev}
            onCommit={nav.actions.commitSearch}
            onClose={nav.closeSearch}
          />
        )}
        {file ? (
          <DiffView
            file={file}
            mode={mode}
            rows={rows}
            shikiTheme={shikiTheme}
            cursor={cursor}
            showCursor={showCursor}
            closedHunks={closedHunks}
            searchMatches={matchSet}
            currentMatchRow={ordinal > 0 ? cursor.index : null}
            commentCountByHunk={commentCountByHunk}
            commentComposer={slot}
            renderLarge={renderLarge}
            onRenderLarge={nav.renderLarge}
            onPositionChange={onPositionChange}
            onToggleFold={nav.toggleFold}
            onCursorTo={nav.moveCursorTo}
            onCommentHunk={nav.commentHunk}
          />
        ) : (
          <FileGone path={path} draftKept={parked}>
            {slot?.element}
          </FileGone>
        )}
      </div>
    </Measured>
  );
});
