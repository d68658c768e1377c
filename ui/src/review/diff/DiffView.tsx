import { useCallback, useEffect, useMemo, useRef, type ReactNode } from "react";
import type { DiffLine, FileDiff } from "../../backend/types";
import { tokenizeLine } from "../../highlight/highlighter";
import type { CodeToken } from "../../highlight/splitEmphasis";
import type { ViewRow } from "../../nav/rows";
import type { ViewMode } from "../../stores/settings";
import type { ComposerAnchor } from "./anchor";
import { BinaryPanel, LargeFileBanner, NoHunksPanel, RenamedPanel } from "./DiffPanels";
import { ComposerSlot, EmptySideStrip, HeaderRow, LineRow, SplitRow, type RowCallbacks, type Tint } from "./DiffRow";
import { isLargeFile } from "./largeFile";
import { activeHunk, splitRowLines } from "./rowLayout";
import { trackSelection, type ReadSelection } from "./selection";
import { sideHighlights, type SideHighlights } from "./sideHighlights";
import { useDiffLayout } from "./useDiffLayout";
import { useHighlightArrivals, useHighlightWarm } from "./useHighlightWarm";
import "./diff.css";

export { EMPTY_SIDE_WIDTH, ROW_HEIGHT } from "./DiffRow";

export interface DiffCursor {
  index: number;
  nonce: number;
}

export interface DiffComposerSlot {
  /** Where it stands, by line identity; found again in every row list. */
  anchor: Pick<ComposerAnchor, "hunk" | "after" | "quoted">;
  /** Names the composer the reader opened, the same through reloads that move its rows. */
  id: string;
  element: ReactNode;
}

export interface DiffViewProps {
  file: FileDiff;
  mode: ViewMode;
  /** The file's rows in `mode`, as the keys move over them (see fileRows): none while it is not drawn as rows. */
  rows: ViewRow[];
  shikiTheme: string;
  cursor: DiffCursor;
  showCursor: boolean;
  closedHunks: ReadonlySet<number>;
  searchMatches: ReadonlySet<number>;
  currentMatchRow: number | null;
  commentCountByHunk: ReadonlyMap<string, number>;
  commentComposer: DiffComposerSlot | null;
  /** The reader chose to draw large files; lasts while the workspace stays open. */
  renderLarge: boolean;
  onRenderLarge?(): void;
  onPositionChange?(fraction: number | null): void;
  onToggleFold?(hunkIndex: number): void;
  onCursorTo?(row: number): void;
  /** A hunk header's "comment" button, with the header's row and the selection read for it. */
  onCommentHunk?(headerRow: number, selection: ReadSelection): void;
}

/** Whether the file is drawn as rows (not a panel, not collapsed as large), so a composer can stand in it. */
export function drawsRows(file: FileDiff, renderLarge: boolean): boolean {
  return !file.binary && file.hunks.length > 0 && (renderLarge || !isLargeFile(file));
}

/** One changed file: a panel when it has no rows to draw, else its rows. */
export function DiffView(props: DiffViewProps) {
  const { file } = props;
  if (file.binary) return <BinaryPanel file={file} />;
  if (file.hunks.length === 0) return file.status === "renamed" ? <RenamedPanel file={file} /> : <NoHunksPanel file={file} />;
  const collapsed = !props.renderLarge && isLargeFile(file);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {collapsed && <LargeFileBanner file={file} onRender={() => props.onRenderLarge?.()} />}
      <DiffRows {...props} collapsed={collapsed} />
    </div>
  );
}

// Latest-value callbacks, so rows can keep one function for the view's life
// and skip redrawing when only a parent re-rendered.
function useStableCallbacks(props: DiffViewProps): RowCallbacks & { cursorTo(row: number): void } {
  const ref = useRef(props);
  ref.current = props;
  return useMemo(
    () => ({
      toggleFold: (hunk: number) => ref.current.onToggleFold?.(hunk),
      cursorTo: (row: number) => ref.current.onCursorTo?.(row),
      commentHunk: (headerRow: number, selection: ReadSelection) => ref.current.onCommentHunk?.(headerRow, selection),
    }),
    [],
  );
}

function positionFraction(el: HTMLElement): number | null {
  const room = el.scrollHeight - el.clientHeight;
  if (room <= 0) return null;
  return Math.min(1, Math.max(0, el.scrollTop / room));
}

/** Two line-number columns and the marker column of a unified row. */
const UNIFIED_GUTTER = "6.5rem";

function DiffRows(props: DiffViewProps & { collapsed: boolean }) {
  const { file, mode, shikiTheme, cursor, showCursor, closedHunks, searchMatches, currentMatchRow, commentCountByHunk, commentComposer, collapsed } = props;
  const callbacks = useStableCallbacks(props);
  useEffect(trackSelection, []);
  const { rows, visible, layout, empty, widest, place, composerAt, slots, scroller, cellColumns, virtualizer, split, remember } = useDiffLayout({
    file,
    mode,
    rows: props.rows,
    closedHunks,
    anchor: commentComposer?.anchor ?? null,
    composerId: commentComposer?.id ?? null,
    collapsed,
    cursor,
  });

  const warm = useHighlightWarm(shikiTheme, file.lang);
  const arrivals = useHighlightArrivals();
  // A collapsed large file draws no rows, so nothing of it is coloured.
  const highlights = useMemo(
    () => (warm && !collapsed ? sideHighlights(shikiTheme, file.lang, file.hunks) : null),
    // `arrivals` changes when colours land, which this must pick up.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [warm, collapsed, shikiTheme, file, arrivals],
  );

  const onPositionChange = props.onPositionChange;
  const report = useCallback(() => {
    if (scroller.current) onPositionChange?.(positionFraction(scroller.current));
  }, [onPositionChange, scroller]);
  const totalSize = virtualizer.getTotalSize();
  useEffect(report, [report, file.path, mode, collapsed, totalSize]);
  const onScroll = useCallback(
    (event: React.UIEvent<HTMLDivElement>) => {
      report();
      remember(event.currentTarget);
    },
    [report, remember],
  );

  const onMouseDown = useCallback(
    (event: React.MouseEvent) => {
      const target = event.target as Element;
      // The fold button folds and passes nothing on: the cursor stays where it was.
      if (target.closest("[data-comment-composer], [data-fold-button]")) return;
      const row = target.closest("[data-diff-row]")?.getAttribute("data-row");
      if (row != null) callbacks.cursorTo(Number(row));
    },
    [callbacks],
  );

  const active = activeHunk(rows, layout, cursor.index, showCursor);
  const selection = place?.selectionRows ?? null;
  const items = virtualizer.getVirtualItems();
  const composerElement = commentComposer?.element ?? null;
  const moved = place !== null && place.header < 0;

  const lineTokens = (line: DiffLine | null, side: keyof SideHighlights): CodeToken[] | undefined => {
    if (!line) return undefined;
    return highlights ? highlights[side].get(line) : tokenizeLine(shikiTheme, file.lang, line.content);
  };

  // The same range, sizes and state give the same rows: a scroll that stays
  // within the drawn block re-renders nothing below this.
  const first = items[0]?.index ?? -1;
  const lastItem = items[items.length - 1]?.index ?? -1;
  const drawnRows = useMemo(
    () =>
      items.map((item) => {
        const v = slots.visibleAt(item.index);
        if (v < 0) {
          return (
            <ComposerSlot key={item.key} index={item.index} start={item.start} after={composerAt ?? "top"} measure={virtualizer.measureElement} moved={moved}>
              {composerElement}
            </ComposerSlot>
          );
        }
        const r = visible[v];
        const row = rows[r];
        const tint: Tint = {
          cursor: showCursor && r === cursor.index,
          selected: selection !== null && r >= selection.start && r <= selection.end,
          current: r === currentMatchRow,
          match: searchMatches.has(r),
        };
        const common = { index: item.index, row: r, start: item.start, tint };
        if (row.kind === "header") {
          return (
            <HeaderRow
              key={item.key}
              {...common}
              header={row.header}
              hunkIndex={row.hunkIndex}
              active={active === row.hunkIndex}
              closed={closedHunks.has(row.hunkIndex)}
              comments={commentCountByHunk.get(row.header) ?? 0}
              callbacks={callbacks}
            />
          );
        }
        if (row.kind === "line") {
          return <LineRow key={item.key} {...common} line={row.line} tokens={lineTokens(row.line, row.line.kind === "del" ? "old" : "new")} />;
        }
        return (
          <SplitRow
            key={item.key}
            {...common}
            left={row.left}
            right={row.right}
            leftTokens={lineTokens(row.left, "old")}
            rightTokens={lineTokens(row.right, "new")}
            empty={empty}
            measure={splitRowLines(row, cellColumns) !== 1 ? virtualizer.measureElement : undefined}
          />
        );
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      first,
      lastItem,
      items.length,
      virtualizer.measurementsCache,
      cellColumns,
      rows,
      visible,
      slots,
      cursor.index,
      showCursor,
      selection,
      currentMatchRow,
      searchMatches,
      composerElement,
      composerAt,
      moved,
      active,
      closedHunks,
      commentCountByHunk,
      highlights,
      arrivals,
      shikiTheme,
      file.lang,
      split,
      empty,
      callbacks,
    ],
  );

  const drawn = collapsed ? 0 : visible.length;
  return (
    <div
      ref={scroller}
      data-testid="diff-scroll"
      data-file={file.path}
      data-mode={mode}
      onScroll={onScroll}
      className={
        split
          ? "tavro-diff-scroll min-h-0 flex-1 overflow-x-hidden overflow-y-auto bg-code-bg select-text"
          : "tavro-diff-scroll min-h-0 flex-1 overflow-auto bg-code-bg select-text"
      }
    >
      <div
        className="relative font-mono text-[12.5px] leading-[21px]"
        style={{ height: totalSize, width: split ? "100%" : `max(100%, calc(${UNIFIED_GUTTER} + ${widest}ch + 2rem))` }}
        onMouseDown={onMouseDown}
      >
        {empty && drawn > 0 && <EmptySideStrip side={empty} height={totalSize} />}
        {drawnRows}
      </div>
    </div>
  );
}
