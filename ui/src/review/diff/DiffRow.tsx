// The rows of the diff list: hunk headers, unified lines, split rows, the
// composer's slot and the strip standing for a missing side.
import { MessageSquare } from "lucide-react";
import { memo, useRef, type CSSProperties, type ReactNode } from "react";
import type { DiffLine } from "../../backend/types";
import type { CodeToken } from "../../highlight/splitEmphasis";
import { CodeLine } from "./CodeLine";
import type { EmptySide } from "./rowLayout";
import { lastSelection, readSelection, type ReadSelection } from "./selection";

/** Estimated (and, for unified rows, exact) row height in px. */
export const ROW_HEIGHT = 21;
/** Width of the strip that stands for the missing side of an added or deleted file. */
export const EMPTY_SIDE_WIDTH = 76;

export interface Tint {
  cursor: boolean;
  selected: boolean;
  current: boolean;
  match: boolean;
}

export interface RowProps {
  index: number;
  row: number;
  start: number;
  tint: Tint;
}

/** The row actions, kept as one object for the view's life so rows skip redrawing. */
export interface RowCallbacks {
  toggleFold(hunk: number): void;
  commentHunk(headerRow: number, selection: ReadSelection): void;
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

export const HeaderRow = memo(function HeaderRow(
  p: RowProps & { header: string; hunkIndex: number; active: boolean; closed: boolean; comments: number; callbacks: RowCallbacks },
) {
  // A mouse press on the button clears the selection, so a click uses what the press read.
  // Enter or Space, with no press before them, read the selection as it is, or,
  // where taking the focus cleared it, as it was just before.
  const pressed = useRef<{ selection: ReadSelection } | null>(null);
  const beforeFocus = useRef<ReadSelection>(null);
  return (
    <div {...rowAttributes(p)} className="tavro-row group absolute left-0 z-[2] w-full" style={rowStyle(p.start, true)}>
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
          data-fold-button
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
            onFocus={() => (beforeFocus.current = readSelection() ?? lastSelection())}
            onMouseDown={() => (pressed.current = { selection: readSelection() })}
            onClick={() => {
              const selection = pressed.current ? pressed.current.selection : (readSelection() ?? beforeFocus.current);
              pressed.current = null;
              p.callbacks.commentHunk(p.row, selection);
            }}
          >
            comment
          </button>
        </span>
      </div>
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

export const LineRow = memo(function LineRow(p: RowProps & { line: DiffLine; tokens?: CodeToken[] }) {
  const { line } = p;
  // A match shows in place of the add or delete colour.
  const bg = p.tint.match ? "flex h-[21px] tavro-match" : lineClass[line.kind];
  return (
    <div {...rowAttributes(p)} className="tavro-row absolute left-0 w-full" style={rowStyle(p.start, true)}>
      <div className={bg + tintClass(p.tint)} data-code-line>
        <span className={lineNoClass}>{line.oldNo ?? ""}</span>
        <span className={lineNoClass}>{line.newNo ?? ""}</span>
        <span className={markClass[line.kind]}>{markText[line.kind]}</span>
        <CodeLine line={line} tokens={p.tokens} wrap={false} />
      </div>
    </div>
  );
}, sameRow);

const cellClass = { context: "flex min-w-0", add: "flex min-w-0 bg-add-bg", del: "flex min-w-0 bg-del-bg" };
const splitColumns = { none: "1fr 1px 1fr", left: `${EMPTY_SIDE_WIDTH}px 1px 1fr`, right: `1fr 1px ${EMPTY_SIDE_WIDTH}px` };

function SplitCell({ line, tokens, hidden, side }: { line: DiffLine | null; tokens?: CodeToken[]; hidden: boolean; side: "old" | "new" }) {
  if (!line || hidden) return <div className="min-w-0" data-side={side} />;
  return (
    <div className={cellClass[line.kind]} data-code-line data-side={side}>
      <span className={lineNoClass}>{(side === "old" ? line.oldNo : line.newNo) ?? ""}</span>
      <span className={markClass[line.kind]}>{markText[line.kind]}</span>
      <CodeLine line={line} tokens={tokens} wrap />
    </div>
  );
}

export const SplitRow = memo(function SplitRow(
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
    </div>
  );
}, sameRow);

/** The composer's own item of the list, measured as it grows; `moved` says its hunk is no longer in the file. */
export function ComposerSlot(p: {
  index: number;
  start: number;
  after: number | "top";
  measure: (el: Element | null) => void;
  moved: boolean;
  children: ReactNode;
}) {
  return (
    <div ref={p.measure} data-index={p.index} data-composer-after={p.after} className="absolute left-0 z-[3] w-full" style={{ top: p.start }}>
      <div data-comment-composer className="sticky left-0 w-[100cqw] border-y border-border bg-panel p-3 font-sans text-sm select-none">
        {p.moved && (
          <p role="note" className="mb-2 text-xs text-warn">
            The hunk this was written on has changed; the comment stays on the file.
          </p>
        )}
        {p.children}
      </div>
    </div>
  );
}

export function EmptySideStrip({ side, height }: { side: "left" | "right"; height: number }) {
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
