import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { MessageSquare } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { DiffLine, FileDiff } from "../../backend/types";
import { tokenizeLine } from "../../highlight/highlighter";
import type { CodeToken } from "../../highlight/splitEmphasis";
import { visibleRowIndexes } from "../../nav/cursor";
import { buildSplitRows, buildUnifiedRows, type ViewRow } from "../../nav/rows";
import type { ViewMode } from "../../stores/settings";
import { CodeLine } from "./CodeLine";
import { BinaryPanel, LargeFileBanner, NoHunksPanel, RenamedPanel } from "./DiffPanels";
import { isLargeFile } from "./largeFile";
import { activeHunk, composerRow, emptySide, rowLayout, splitRowLines, widestLine, type EmptySide } from "./rowLayout";
import { selectedRowRange, selectionText } from "./selection";
import { sideHighlights, type SideHighlights } from "./sideHighlights";
import { useHighlightArrivals, useHighlightWarm } from "./useHighlightWarm";
import "./diff.css";

/** Estimated (and, for unified rows, exact) row height in px. */
export const ROW_HEIGHT = 21;
const OVERSCAN = 24;
/** Rows are added to and dropped from the drawn range this many at a time. */
const RANGE_STEP = 16;
/** Width of the strip that stands for the missing side of an added or deleted file. */
export const EMPTY_SIDE_WIDTH = 76;
/** Until the composer strip is measured, it is reckoned this tall. */
const COMPOSER_ESTIMATE = 190;

export interface DiffCursor {
  index: number;
  nonce: number;
}

export interface RowRange {
  start: number;
  end: number;
}

export interface DiffComposerSlot {
  hunk: string;
  afterRow: number | null;
  selectionRows: RowRange | null;
  element: ReactNode;
}

export interface DiffViewProps {
  file: FileDiff;
  mode: ViewMode;
  shikiTheme: string;
  cursor: DiffCursor;
  showCursor: boolean;
  closedHunks: ReadonlySet<number>;
  searchMatches: ReadonlySet<number>;
  currentMatchRow: number | null;
  commentCountByHunk: ReadonlyMap<string, number>;
  commentComposer: DiffComposerSlot | null;
  onRowsChange?(rows: ViewRow[]): void;
  onPositionChange?(fraction: number | null): void;
  onToggleFold?(hunkIndex: number): void;
  onCursorTo?(row: number): void;
  onCommentHunk?(header: string, selection: string | null, afterRow: number | null, selectionRows: RowRange | null): void;
}

/** One changed file: a panel when it has no rows to draw, else its rows. */
export function DiffView(props: DiffViewProps) {
  // The choice outlives the file, so later large files draw at once.
  const [renderAnyway, setRenderAnyway] = useState(false);
  const { file } = props;
  if (file.binary) return <BinaryPanel file={file} />;
  if (file.hunks.length === 0) return file.status === "renamed" ? <RenamedPanel file={file} /> : <NoHunksPanel file={file} />;
  const collapsed = !renderAnyway && isLargeFile(file);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {collapsed && <LargeFileBanner file={file} onRender={() => setRenderAnyway(true)} />}
      <DiffRows {...props} collapsed={collapsed} />
    </div>
  );
}

// Latest-value callbacks, so rows can keep one function for the view's life
// and skip redrawing when only a parent re-rendered.
function useStableCallbacks(props: DiffViewProps) {
  const ref = useRef(props);
  ref.current = props;
  return useMemo(
    () => ({
      toggleFold: (hunk: number) => ref.current.onToggleFold?.(hunk),
      cursorTo: (row: number) => ref.current.onCursorTo?.(row),
      commentHunk: (header: string, selection: string | null, afterRow: number | null, rows: RowRange | null) =>
        ref.current.onCommentHunk?.(header, selection, afterRow, rows),
    }),
    [],
  );
}

type Callbacks = ReturnType<typeof useStableCallbacks>;

function positionFraction(el: HTMLElement): number | null {
  const room = el.scrollHeight - el.clientHeight;
  if (room <= 0) return null;
  return Math.min(1, Math.max(0, el.scrollTop / room));
}

function DiffRows(props: DiffViewProps & { collapsed: boolean }) {
  const { file, mode, shikiTheme, cursor, showCursor, closedHunks, searchMatches, currentMatchRow, commentCountByHunk, commentComposer, collapsed } = props;
  const callbacks = useStableCallbacks(props);
  const split = mode === "split";

  const rows = useMemo(() => (split ? buildSplitRows(file) : buildUnifiedRows(file)), [file, split]);
  const visible = useMemo(() => visibleRowIndexes(rows, closedHunks), [rows, closedHunks]);
  const layout = useMemo(() => rowLayout(rows, visible), [rows, visible]);
  const empty = useMemo<EmptySide>(() => (split ? emptySide(rows) : null), [rows, split]);
  const widest = useMemo(() => widestLine(file), [file]);

  const warm = useHighlightWarm(shikiTheme, file.lang);
  const arrivals = useHighlightArrivals();
  const highlights = useMemo(
    () => (warm ? sideHighlights(shikiTheme, file.lang, file.hunks) : null),
    // `arrivals` changes when colours land, which this must pick up.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [warm, shikiTheme, file, arrivals],
  );

  const onRowsChange = props.onRowsChange;
  useEffect(() => onRowsChange?.(rows), [rows, onRowsChange]);

  const composerHunk = commentComposer?.hunk ?? null;
  const composerAfter = commentComposer?.afterRow ?? null;
  const composerAt = useMemo(
    () => (collapsed || composerHunk === null ? null : composerRow(rows, layout, visible, { hunk: composerHunk, afterRow: composerAfter })),
    [collapsed, composerHunk, composerAfter, rows, layout, visible],
  );
  const [composerHeight, setComposerHeight] = useState(COMPOSER_ESTIMATE);

  const scroller = useRef<HTMLDivElement>(null);
  const cellColumns = useCellColumns(scroller, split, empty);
  const drawn = collapsed ? 0 : visible.length;
  // The list recomputes every row's offset when these change, so they change only with their inputs.
  const getScrollElement = useCallback(() => scroller.current, []);
  // Unified rows never wrap, so their height is known and never measured;
  // split rows wrap and are measured once drawn.
  // Split rows wrap, but a row whose lines fit its cells is known to be one
  // line high; only the others are measured once drawn.
  const estimateSize = useCallback(
    (p: number) => {
      const r = visible[p];
      const lines = split ? (splitRowLines(rows[r], cellColumns) ?? 1) : 1;
      return ROW_HEIGHT * lines + (r === composerAt ? composerHeight : 0);
    },
    [visible, rows, split, cellColumns, composerAt, composerHeight],
  );
  // A new file or view gets new keys, so no measured height carries over to another row.
  const getItemKey = useCallback((p: number) => `${file.path}\0${mode}\0${visible[p]}`, [file.path, mode, visible]);
  const virtualizer = useVirtualizer({
    count: drawn,
    getScrollElement,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    // The composer's row stays drawn wherever the reader scrolls, so what is typed in it is kept.
    rangeExtractor: useCallback(
      (range: Range) => {
        // The drawn range moves in steps of whole blocks, so while scrolling the
        // rows are redrawn once a block, not at every row.
        const start = Math.max(0, Math.floor((range.startIndex - range.overscan) / RANGE_STEP) * RANGE_STEP);
        const end = Math.min(range.count - 1, Math.ceil((range.endIndex + range.overscan + 1) / RANGE_STEP) * RANGE_STEP - 1);
        const drawnRange = defaultRangeExtractor({ ...range, startIndex: start, endIndex: end, overscan: 0 });
        const p = composerAt === null ? -1 : layout.visiblePos[composerAt];
        if (p < 0 || drawnRange.includes(p)) return drawnRange;
        return [...drawnRange, p].sort((a, b) => a - b);
      },
      [composerAt, layout],
    ),
  });

  // Unified heights are computed, so they are recomputed when the composer moves or is measured anew.
  // Split estimates change with the cells' width, which also re-measures the rows measured so far.
  useLayoutEffect(() => {
    virtualizer.measure();
  }, [split, split ? cellColumns : composerAt, split ? 0 : composerHeight, virtualizer]);

  // Back to the top for another file or view.
  useLayoutEffect(() => {
    scroller.current?.scrollTo({ top: 0, left: 0 });
  }, [file.path, mode]);

  // The cursor's row comes into view with the least movement.
  useEffect(() => {
    if (collapsed) return;
    const p = layout.visiblePos[cursor.index] ?? -1;
    if (p >= 0) virtualizer.scrollToIndex(p, { align: "auto" });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cursor.index, cursor.nonce, collapsed]);

  // A shown or moved composer: measure on the next frame, bring it into view on the one after.
  const strip = useRef<HTMLDivElement | null>(null);
  const composerKey = commentComposer
    ? `${file.path}\0${commentComposer.hunk}\0${commentComposer.afterRow}\0${commentComposer.selectionRows?.start}-${commentComposer.selectionRows?.end}`
    : null;
  useEffect(() => {
    if (composerKey === null) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      virtualizer.measure();
      second = requestAnimationFrame(() => strip.current?.scrollIntoView({ block: "nearest", behavior: "smooth" }));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [composerKey, virtualizer]);

  const measureStrip = useCallback((el: HTMLDivElement | null) => {
    strip.current = el;
    if (!el) return;
    const observer = new ResizeObserver(() => setComposerHeight(el.offsetHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const onPositionChange = props.onPositionChange;
  const report = useCallback(() => {
    if (scroller.current) onPositionChange?.(positionFraction(scroller.current));
  }, [onPositionChange]);
  const totalSize = virtualizer.getTotalSize();
  useEffect(report, [report, file.path, mode, collapsed, totalSize]);

  const onMouseDown = useCallback(
    (event: React.MouseEvent) => {
      const target = event.target as Element;
      if (target.closest("[data-comment-composer]")) return;
      const row = target.closest("[data-diff-row]")?.getAttribute("data-row");
      if (row != null) callbacks.cursorTo(Number(row));
    },
    [callbacks],
  );

  const active = activeHunk(rows, layout, cursor.index, showCursor);
  const selection = commentComposer?.selectionRows ?? null;
  const items = virtualizer.getVirtualItems();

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
        const r = visible[item.index];
        const row = rows[r];
        const tint: Tint = {
          cursor: showCursor && r === cursor.index,
          selected: selection !== null && r >= selection.start && r <= selection.end,
          current: r === currentMatchRow,
          match: searchMatches.has(r),
        };
        const composer = r === composerAt ? <ComposerStrip stripRef={measureStrip}>{commentComposer!.element}</ComposerStrip> : null;
        const common = { index: item.index, row: r, start: item.start, tint, composer };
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
              measure={split && r === composerAt ? virtualizer.measureElement : undefined}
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
            measure={r === composerAt || splitRowLines(row, cellColumns) !== 1 ? virtualizer.measureElement : undefined}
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
      cursor.index,
      showCursor,
      selection,
      currentMatchRow,
      searchMatches,
      composerAt,
      commentComposer,
      active,
      closedHunks,
      commentCountByHunk,
      highlights,
      arrivals,
      shikiTheme,
      file.lang,
      split,
      empty,
      measureStrip,
      callbacks,
    ],
  );

  return (
    <div
      ref={scroller}
      data-testid="diff-scroll"
      data-file={file.path}
      data-mode={mode}
      onScroll={report}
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

/** A split cell's line number, marker and right padding, in rem. */
const SPLIT_GUTTER_REM = 4.25;

/**
 * How many code columns one split cell holds, from the scroller's width and
 * the code font's advance; null until known (rows are then measured).
 */
function useCellColumns(scroller: React.RefObject<HTMLDivElement | null>, split: boolean, empty: EmptySide): number | null {
  const [columns, setColumns] = useState<number | null>(null);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!split || !el) return;
    const probe = document.createElement("span");
    probe.setAttribute("aria-hidden", "true");
    probe.className = "pointer-events-none invisible absolute top-0 left-0 font-mono text-[12.5px] whitespace-pre";
    probe.textContent = "0".repeat(100);
    el.append(probe);
    const update = () => {
      const advance = probe.getBoundingClientRect().width / 100;
      const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
      const cells = empty ? el.clientWidth - 1 - EMPTY_SIDE_WIDTH : (el.clientWidth - 1) / 2;
      setColumns(advance > 0 ? Math.floor((cells - SPLIT_GUTTER_REM * rem) / advance) : null);
    };
    // Both change size when the pane is resized or the code font arrives.
    const observer = new ResizeObserver(update);
    observer.observe(el);
    observer.observe(probe);
    return () => {
      observer.disconnect();
      probe.remove();
    };
  }, [scroller, split, empty]);
  return split ? columns : null;
}

/** Two line-number columns and the marker column of a unified row. */
const UNIFIED_GUTTER = "6.5rem";

interface Tint {
  cursor: boolean;
  selected: boolean;
  current: boolean;
  match: boolean;
}

interface RowProps {
  index: number;
  row: number;
  start: number;
  tint: Tint;
  composer: ReactNode;
}

const sameTint = (a: Tint, b: Tint) => a.cursor === b.cursor && a.selected === b.selected && a.current === b.current && a.match === b.match;

function sameRow<P extends RowProps>(a: P, b: P): boolean {
  for (const key of Object.keys(a) as Array<keyof P>) {
    if (key === "tint") {
      if (!sameTint(a.tint, b.tint)) return false;
    } else if (a[key] !== b[key]) return false;
  }
  return true;
}

// Class names are fixed strings chosen per state, so drawing a row merges nothing.
function tintClass(tint: Tint): string {
  let out = "";
  if (tint.selected) out += " tavro-selected";
  if (tint.cursor) out += " tavro-cursor";
  if (tint.current) out += " tavro-current";
  return out;
}

function rowStyle(start: number, fixed: boolean): CSSProperties {
  return fixed ? { top: start, height: ROW_HEIGHT } : { top: start };
}

function rowAttributes(p: RowProps) {
  return { "data-index": p.index, "data-row": p.row, "data-diff-row": "", "data-cursor": p.tint.cursor ? "" : undefined };
}

const HeaderRow = memo(function HeaderRow(
  p: RowProps & {
    header: string;
    hunkIndex: number;
    active: boolean;
    closed: boolean;
    comments: number;
    callbacks: Callbacks;
    measure?: (el: Element | null) => void;
  },
) {
  // Pressing the button clears the selection, so it is read as the mouse goes down.
  const pressed = useRef<{ text: string | null; rows: RowRange | null }>({ text: null, rows: null });
  return (
    <div ref={p.measure} {...rowAttributes(p)} className="tavro-row group absolute left-0 z-[2] w-full" style={rowStyle(p.start, !p.measure && !p.composer)}>
      <div
        className={
          "sticky left-0 flex h-[21px] w-[100cqw] items-center gap-2 border-l-2 bg-hunk-bg pr-3 pl-1 text-[12px] text-hunk-fg select-none " +
          (p.active ? "border-accent" : "border-transparent") +
          tintClass(p.tint)
        }
      >
        <button
          type="button"
          aria-label={p.closed ? "Unfold hunk" : "Fold hunk"}
          className={
            "flex size-4 shrink-0 items-center justify-center rounded-sm text-fg-faint transition-transform hover:text-fg" + (p.closed ? "" : " rotate-90")
          }
          onClick={(event) => {
            event.stopPropagation();
            p.callbacks.toggleFold(p.hunkIndex);
          }}
        >
          ▸
        </button>
        <span className="min-w-0 truncate">{p.header}</span>
        {p.closed && <span className="shrink-0 text-fg-faint">folded</span>}
        <span className="ml-auto flex shrink-0 items-center gap-1.5">
          {p.comments > 0 && (
            <span className="flex items-center gap-1 rounded-full bg-accent-muted px-1.5 text-[10px] leading-4 text-accent">
              <MessageSquare className="size-3" />
              {p.comments}
            </span>
          )}
          <button
            type="button"
            aria-label="Comment on this hunk"
            className="rounded-sm px-1.5 text-[11px] leading-4 text-fg-muted opacity-0 group-hover:opacity-100 hover:bg-accent-muted hover:text-fg focus:opacity-100"
            onMouseDown={() => {
              const rows = selectedRowRange();
              pressed.current = { text: selectionText(), rows };
            }}
            onClick={() => p.callbacks.commentHunk(p.header, pressed.current.text, pressed.current.rows?.end ?? null, pressed.current.rows)}
          >
            comment
          </button>
        </span>
      </div>
      {p.composer}
    </div>
  );
}, sameRow);

const lineClass = { context: "flex h-[21px]", add: "flex h-[21px] bg-add-bg", del: "flex h-[21px] bg-del-bg" };
const markText = { context: " ", add: "+", del: "\u2212" };
const markClass = {
  context: "w-4 shrink-0 text-center select-none",
  add: "w-4 shrink-0 text-center text-add-fg select-none",
  del: "w-4 shrink-0 text-center text-del-fg select-none",
};
const lineNoClass = "w-[2.75rem] shrink-0 pr-2 text-right text-[11px] text-line-no tabular-nums select-none";

const LineRow = memo(function LineRow(p: RowProps & { line: DiffLine; tokens?: CodeToken[] }) {
  const { line } = p;
  // A match shows in place of the add or delete colour.
  const bg = p.tint.match ? "flex h-[21px] tavro-match" : lineClass[line.kind];
  return (
    <div {...rowAttributes(p)} className="tavro-row absolute left-0 w-full" style={rowStyle(p.start, !p.composer)}>
      <div className={bg + tintClass(p.tint)} data-code-line>
        <span className={lineNoClass}>{line.oldNo ?? ""}</span>
        <span className={lineNoClass}>{line.newNo ?? ""}</span>
        <span className={markClass[line.kind]}>{markText[line.kind]}</span>
        <CodeLine line={line} tokens={p.tokens} wrap={false} />
      </div>
      {p.composer}
    </div>
  );
}, sameRow);

const cellClass = { context: "flex min-w-0", add: "flex min-w-0 bg-add-bg", del: "flex min-w-0 bg-del-bg" };
const splitColumns = { none: "1fr 1px 1fr", left: `${EMPTY_SIDE_WIDTH}px 1px 1fr`, right: `1fr 1px ${EMPTY_SIDE_WIDTH}px` };

function SplitCell({ line, tokens, hidden, side }: { line: DiffLine | null; tokens?: CodeToken[]; hidden: boolean; side: "old" | "new" }) {
  if (!line || hidden) return <div className="min-w-0" />;
  return (
    <div className={cellClass[line.kind]} data-code-line>
      <span className={lineNoClass}>{(side === "old" ? line.oldNo : line.newNo) ?? ""}</span>
      <span className={markClass[line.kind]}>{markText[line.kind]}</span>
      <CodeLine line={line} tokens={tokens} wrap />
    </div>
  );
}

const SplitRow = memo(function SplitRow(
  p: RowProps & {
    left: DiffLine | null;
    right: DiffLine | null;
    leftTokens?: CodeToken[];
    rightTokens?: CodeToken[];
    empty: EmptySide;
    measure?: (el: Element | null) => void;
  },
) {
  return (
    <div ref={p.measure} {...rowAttributes(p)} className="tavro-row absolute left-0 w-full" style={rowStyle(p.start, !p.measure)}>
      <div
        className={(p.tint.match ? "grid min-h-[21px] tavro-match" : "grid min-h-[21px]") + tintClass(p.tint)}
        style={{ gridTemplateColumns: splitColumns[p.empty ?? "none"] }}
      >
        <SplitCell line={p.left} tokens={p.leftTokens} hidden={p.empty === "left"} side="old" />
        <div className="bg-border" />
        <SplitCell line={p.right} tokens={p.rightTokens} hidden={p.empty === "right"} side="new" />
      </div>
      {p.composer}
    </div>
  );
}, sameRow);

function ComposerStrip({ stripRef, children }: { stripRef: (el: HTMLDivElement | null) => void; children: ReactNode }) {
  return (
    <div ref={stripRef} data-comment-composer className="sticky left-0 w-[100cqw] border-y border-border bg-panel p-3 font-sans text-sm select-none">
      {children}
    </div>
  );
}

function EmptySideStrip({ side, height }: { side: "left" | "right"; height: number }) {
  return (
    <div
      aria-hidden
      className={
        "tavro-empty-side pointer-events-none absolute top-0 z-[1] select-none " +
        (side === "left" ? "left-0 border-r border-border" : "right-0 border-l border-border")
      }
      style={{ width: EMPTY_SIDE_WIDTH, height }}
    >
      <div className="sticky top-0 flex items-start justify-center pt-8" style={{ height: `min(${height}px, 100cqh)` }}>
        <span className="rotate-180 text-[10px] tracking-wide text-fg-faint [writing-mode:vertical-rl]">
          {side === "left" ? "no previous version" : "no new version"}
        </span>
      </div>
    </div>
  );
}
