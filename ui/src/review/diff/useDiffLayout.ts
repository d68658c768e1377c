// The diff list's layout: the rows of one file, which of them are drawn, the
// composer's slot among them, and the virtual list that places them.
import { defaultRangeExtractor, useVirtualizer, type Range, type Virtualizer } from "@tanstack/react-virtual";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { FileDiff } from "../../backend/types";
import { revealIndex } from "../../lib/reveal";
import { visibleRowIndexes } from "../../nav/cursor";
import type { ViewRow } from "../../nav/rows";
import type { ViewMode } from "../../stores/settings";
import { carryRow, placeAnchor, type ComposerAnchor } from "./anchor";
import { EMPTY_SIDE_WIDTH, ROW_HEIGHT } from "./DiffRow";
import { composerRow, emptySide, listSlots, rowLayout, splitRowLines, widestLine, type EmptySide } from "./rowLayout";

const OVERSCAN = 24;
/** Rows are added to and dropped from the drawn range this many at a time. */
const RANGE_STEP = 16;
/** A list of at most this many rows is drawn whole or nearly at once: its first draw is not split. */
const SMALL_LIST = 100;
/** Until the composer's slot is measured, it is reckoned this tall. */
const COMPOSER_ESTIMATE = 190;
/** A split cell's line number, marker and right padding, in rem. */
const SPLIT_GUTTER_REM = 4.25;

export interface DiffLayoutInput {
  file: FileDiff;
  mode: ViewMode;
  /** The file's rows in `mode` (see fileRows). */
  rows: ViewRow[];
  closedHunks: ReadonlySet<number>;
  /** The composer's anchor, when it is drawn in this file, and what names it through reloads. */
  anchor: Pick<ComposerAnchor, "hunk" | "after" | "quoted"> | null;
  composerId: string | null;
  collapsed: boolean;
  cursor: { index: number; nonce: number };
}

export function useDiffLayout({ file, mode, rows, closedHunks, anchor, composerId, collapsed, cursor }: DiffLayoutInput) {
  const split = mode === "split";
  const visible = useMemo(() => visibleRowIndexes(rows, closedHunks), [rows, closedHunks]);
  const layout = useMemo(() => rowLayout(rows, visible), [rows, visible]);
  const empty = useMemo<EmptySide>(() => (split ? emptySide(rows) : null), [rows, split]);
  const widest = useMemo(() => widestLine(file), [file]);

  // The anchor is found again in every new row list: after a reload, in the other mode.
  const place = useMemo(() => (anchor ? placeAnchor(rows, anchor) : null), [rows, anchor]);
  const composerAt = collapsed ? null : composerRow(rows, layout, place);
  const slots = useMemo(() => listSlots(layout, collapsed ? 0 : visible.length, composerAt), [layout, collapsed, visible.length, composerAt]);

  const scroller = useRef<HTMLDivElement>(null);
  const cellColumns = useCellColumns(scroller, split, empty);
  const getScrollElement = useCallback(() => scroller.current, []);
  // Unified rows never wrap, so their height is known; a split row whose lines
  // fit its cells is one line high, and only the others are measured once drawn.
  const estimateSize = useCallback(
    (p: number) => {
      const v = slots.visibleAt(p);
      if (v < 0) return COMPOSER_ESTIMATE;
      return ROW_HEIGHT * (split ? (splitRowLines(rows[visible[v]], cellColumns) ?? 1) : 1);
    },
    [slots, visible, rows, split, cellColumns],
  );
  // The composer keeps one key wherever it stands, so it is never drawn anew
  // when rows move; a new file or view gives the rows new keys.
  const getItemKey = useCallback(
    (p: number) => {
      const v = slots.visibleAt(p);
      return v < 0 ? "composer" : `${file.path}\0${mode}\0${visible[v]}`;
    },
    [slots, file.path, mode, visible],
  );
  const inViewOnly = useFirstDrawInView(collapsed || slots.count <= SMALL_LIST ? null : `${file.path}\0${mode}`);
  const virtualizer = useVirtualizer({
    count: slots.count,
    getScrollElement,
    estimateSize,
    getItemKey,
    overscan: inViewOnly ? 0 : OVERSCAN,
    rangeExtractor: useCallback(
      (range: Range) => {
        // The drawn range moves in steps of whole blocks, so while scrolling the
        // rows are redrawn once a block, not at every row.
        const start = inViewOnly ? range.startIndex : Math.max(0, Math.floor((range.startIndex - range.overscan) / RANGE_STEP) * RANGE_STEP);
        const end = inViewOnly ? range.endIndex : Math.min(range.count - 1, Math.ceil((range.endIndex + range.overscan + 1) / RANGE_STEP) * RANGE_STEP - 1);
        const drawn = defaultRangeExtractor({ ...range, startIndex: start, endIndex: end, overscan: 0 });
        // The composer stays drawn wherever the reader scrolls.
        const p = slots.slotPos;
        if (p < 0 || drawn.includes(p)) return drawn;
        return [...drawn, p].sort((a, b) => a - b);
      },
      [slots, inViewOnly],
    ),
  });

  // Estimates change with the slots and the cells' width: every offset is recomputed.
  useLayoutEffect(() => {
    virtualizer.measure();
  }, [slots, cellColumns, virtualizer]);

  // Back to the top for another file or view. A new scroller is at the top
  // already, and a scroll, even in place, lays the page out at once.
  const shownOnce = useRef(false);
  useLayoutEffect(() => {
    if (shownOnce.current) scroller.current?.scrollTo({ top: 0, left: 0 });
    shownOnce.current = true;
  }, [file.path, mode]);

  const remember = useScrollAnchor(scroller, virtualizer, { path: file.path, mode, rows, visible, slots, collapsed });

  // The cursor's row comes into view with the least movement when the cursor
  // moves; a cursor a reload carried to its line leaves the view alone.
  useEffect(() => {
    if (collapsed) return;
    const p = slots.posOf(cursor.index);
    if (p >= 0) revealIndex(virtualizer, p);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cursor.nonce, collapsed]);

  // A shown or moved composer comes into view once measured.
  // By what the reader opened, not by row: a reload that moves its rows leaves the view alone.
  const slotKey = slots.slotPos < 0 ? null : `${file.path}\0${mode}\0${composerId}\0${place !== null && place.header < 0}`;
  useEffect(() => {
    if (slotKey === null) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() =>
        scroller.current?.querySelector("[data-comment-composer]")?.scrollIntoView({ block: "nearest", behavior: "smooth" }),
      );
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [slotKey]);

  return { rows, visible, layout, empty, widest, place, composerAt, slots, scroller, cellColumns, virtualizer, split, remember };
}

function scrollTopTo(el: HTMLElement, top: number) {
  el.scrollTop = top;
}

interface ShownRows {
  path: string;
  mode: ViewMode;
  rows: ViewRow[];
  visible: number[];
  slots: ReturnType<typeof listSlots>;
  collapsed: boolean;
}

/**
 * Keeps the lines on screen in place when a reload brings new rows of the
 * same file: the first line in view is found again among them and stands
 * where it stood. Returns what the scroller calls on every scroll, so the
 * line in view is known when the rows change.
 */
function useScrollAnchor(scroller: React.RefObject<HTMLDivElement | null>, virtualizer: Virtualizer<HTMLDivElement, Element>, now: ShownRows) {
  const latest = useRef(now);
  const top = useRef<{ shown: ShownRows; row: number; offset: number } | null>(null);

  const remember = useCallback(
    (el: HTMLElement) => {
      const shown = latest.current;
      top.current = null;
      if (shown.collapsed) return;
      const items = virtualizer.measurementsCache;
      const at = el.scrollTop;
      // The first item that reaches below the top edge.
      let lo = 0;
      let hi = items.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (items[mid].end > at) hi = mid;
        else lo = mid + 1;
      }
      for (let p = lo; p < items.length; p++) {
        const v = shown.slots.visibleAt(p);
        if (v < 0) continue;
        top.current = { shown, row: shown.visible[v], offset: at - items[p].start };
        return;
      }
    },
    [virtualizer],
  );

  useLayoutEffect(() => {
    latest.current = now;
    const was = top.current;
    const el = scroller.current;
    if (was && el && !now.collapsed && was.shown.rows !== now.rows && was.shown.path === now.path && was.shown.mode === now.mode) {
      const row = carryRow(was.shown.rows, was.row, now.rows);
      const p = row === null ? -1 : now.slots.posOf(row);
      const start = p < 0 ? undefined : virtualizer.getOffsetForIndex(p, "start")?.[0];
      if (start !== undefined) {
        const to = Math.max(0, start + was.offset);
        if (Math.abs(el.scrollTop - to) >= 1) scrollTopTo(el, to);
      }
    }
    if (el && (!was || was.shown.rows !== now.rows || was.shown.slots !== now.slots || was.shown.collapsed !== now.collapsed)) remember(el);
  });

  return remember;
}

/**
 * True while a file's rows are drawn for the first time (opened, shown in
 * another view, or drawn in place of the large-file banner), until the frame
 * that paints them: that first layout and paint hold only the rows in view,
 * and the rows around them join after. `drawKey` names what is drawn; null
 * when nothing is.
 */
function useFirstDrawInView(drawKey: string | null): boolean {
  const [widened, setWidened] = useState<string | null>(null);
  const first = drawKey !== null && widened !== drawKey;
  useEffect(() => {
    if (!first) return;
    // A timeout from the frame's callback runs once that frame has painted.
    let timer = 0;
    const frame = window.requestAnimationFrame(() => {
      timer = window.setTimeout(() => setWidened(drawKey));
    });
    return () => {
      window.cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [first, drawKey]);
  return first;
}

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
