// The file view of the review: the search bar and the diff view, drawn from
// the position store, with the composer in its slot.
import { memo, useMemo } from "react";
import type { FileDiff } from "../backend/types";
import { Measured } from "../app/benchProbe";
import { findMatchingRows } from "../nav/cursor";
import { draftKey } from "../review/diff/anchor";
import { CommentComposer } from "../review/diff/CommentComposer";
import { DiffView } from "../review/diff/DiffView";
import type { ViewMode } from "../stores/settings";
import { useCommentsStore } from "../stores/commentsStore";
import type { ViewRow } from "../nav/rows";
import { composerDrawn, currentDraft } from "./position";
import { usePositionStore } from "./positionStore";
import { SearchBar } from "./SearchBar";
import type { WorkspaceNav } from "./useWorkspaceNav";
import { matchOrdinal } from "./workspaceModel";

const NO_MATCHES: number[] = [];

export interface WorkspaceDiffProps {
  file: FileDiff;
  review: string;
  mode: ViewMode;
  shikiTheme: string;
  showCursor: boolean;
  commentCountByHunk: ReadonlyMap<string, number>;
  nav: WorkspaceNav;
  onRowsChange(rows: ViewRow[]): void;
  onPositionChange(fraction: number | null): void;
  /** After a comment or note was handed to the comments store. */
  onSubmitted(): void;
  /** Whether the focus is in the composer, which makes the keys INSERT. */
  onComposerFocus(focused: boolean): void;
}

export const WorkspaceDiff = memo(function WorkspaceDiff({
  file,
  review,
  mode,
  shikiTheme,
  showCursor,
  commentCountByHunk,
  nav,
  onRowsChange,
  onPositionChange,
  onSubmitted,
  onComposerFocus,
}: WorkspaceDiffProps) {
  const cursor = usePositionStore((s) => s.cursor);
  const closedHunks = usePositionStore((s) => s.closedHunks);
  const rows = usePositionStore((s) => s.rows);
  const query = usePositionStore((s) => s.query);
  const searchOpen = usePositionStore((s) => s.searchOpen);
  const renderLarge = usePositionStore((s) => s.renderLarge);
  const anchor = usePositionStore((s) => s.composer);
  const draft = usePositionStore(currentDraft);
  const shown = usePositionStore((s) => composerDrawn(s, { review, drawable: true }) && s.composer!.file === file.path);

  const matches = useMemo(() => (query === "" ? NO_MATCHES : findMatchingRows(rows, query)), [rows, query]);
  const matchSet = useMemo(() => new Set(matches), [matches]);
  const ordinal = matchOrdinal(matches, cursor.index);

  const slot = useMemo(() => {
    if (!shown || !anchor) return null;
    const element = (
      // Another anchor gets a fresh composer (and the focus); its slot stays.
      <CommentComposer
        key={draftKey(anchor)}
        anchor={anchor}
        draft={draft}
        onDraft={nav.setDraft}
        onFocusChange={onComposerFocus}
        onCancel={nav.closeComposer}
        onSubmit={({ kind, body }) => {
          void useCommentsStore.getState().submitComment({ file: anchor.file, hunk: anchor.hunk, selection: anchor.selection, kind, body });
          nav.closeComposer();
          onSubmitted();
        }}
      />
    );
    return { anchor, element };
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
        <DiffView
          file={file}
          mode={mode}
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
          onRowsChange={onRowsChange}
          onPositionChange={onPositionChange}
          onToggleFold={nav.toggleFold}
          onCursorTo={nav.moveCursorTo}
          onCommentHunk={nav.commentHunk}
        />
      </div>
    </Measured>
  );
});
