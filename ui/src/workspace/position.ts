// The reader's position in the review workspace as one pure reducer: cursor,
// folds, search, pane focus, the composer's anchor and the drafts being
// written. What it cannot do itself (select a file, scroll the comments pane,
// open an overlay) it hands back as effects.
import {
  changeBlockStarts,
  clampIndex,
  findMatchingRows,
  moveOverVisibleRows,
  nextChangeStart,
  paragraphTarget,
  prevChangeStart,
  stepMatch,
  visibleRowIndexes,
} from "../nav/cursor";
import type { ViewRow } from "../nav/rows";
import type { FoldOp, WhichKeyPrefix } from "../nav/vimKeys";
import { quoteRows } from "../review/diff/quote";
import type { ReadSelection } from "../review/diff/selection";
import { carryRow, draftKey, headerRowOf, selectionInHunk, type ComposerAnchor, type Draft } from "../review/diff/anchor";
import { escapeTarget, firstMatchFrom, focusStep, treeStep, type Pane } from "./workspaceModel";

export const HALF_PAGE = 18;
const LINE_PX = 42;
const HALF_PAGE_PX = 300;

export interface DiffCursor {
  index: number;
  /** Changes on every move, so moving to the same row again still scrolls. */
  nonce: number;
}

export interface PositionState {
  cursor: DiffCursor;
  /** The drawn file's rows and the path they belong to. */
  rows: ViewRow[];
  rowsPath: string | null;
  /** The file the cursor, folds and search belong to. */
  path: string | null;
  closedHunks: ReadonlySet<number>;
  pane: Pane;
  searchOpen: boolean;
  query: string;
  composer: ComposerAnchor | null;
  /** What is being written, by `draftKey`; kept until sent, saved or dismissed. */
  drafts: Readonly<Record<string, Draft>>;
  /** The reader chose to draw large files. */
  renderLarge: boolean;
  whichKey: WhichKeyPrefix | null;
  pendingText: string;
}

const NO_HUNKS: ReadonlySet<number> = new Set();

export const initialPosition: PositionState = {
  cursor: { index: 0, nonce: 0 },
  rows: [],
  rowsPath: null,
  path: null,
  closedHunks: NO_HUNKS,
  pane: "diff",
  searchOpen: false,
  query: "",
  composer: null,
  drafts: {},
  renderLarge: false,
  whichKey: null,
  pendingText: "",
};

/** What the reducer reads but does not own. */
export interface PositionContext {
  review: string;
  selectedPath: string | null;
  /** File paths in tree order, and those not hidden in collapsed directories. */
  allFilePaths: string[];
  visibleFilePaths: string[];
  /** The reader opened the comments pane. */
  commentsOpen: boolean;
  /** A composer can be drawn for the drawn file: it has rows and is not collapsed as large. */
  drawable: boolean;
}

export type Effect =
  | { kind: "select"; path: string }
  | { kind: "scrollComments"; px: number }
  | { kind: "toggleDir"; path: string; open: boolean }
  | { kind: "toggleViewed"; path: string }
  | { kind: "closeOverlays" }
  | { kind: "togglePalette" }
  | { kind: "toggleShortcuts" };

export type Intent =
  | { type: "moveCursor"; delta: number }
  | { type: "gotoTop" }
  | { type: "gotoBottom" }
  | { type: "gotoLine"; line: number }
  | { type: "paragraph"; dir: 1 | -1 }
  | { type: "halfPage"; dir: 1 | -1 }
  | { type: "horizontal"; dir: 1 | -1 }
  | { type: "nextChange" }
  | { type: "prevChange" }
  | { type: "nextHunk" }
  | { type: "prevHunk" }
  | { type: "searchNext" }
  | { type: "searchPrev" }
  | { type: "startSearch" }
  | { type: "commitSearch" }
  | { type: "closeSearch" }
  | { type: "setQuery"; text: string }
  | { type: "fold"; op: FoldOp }
  | { type: "toggleFold"; hunk: number }
  | { type: "focusPane"; dir: 1 | -1 }
  | { type: "toggleViewed" }
  | { type: "openPalette" }
  | { type: "shortcuts" }
  | { type: "escape" }
  | { type: "whichKey"; prefix: WhichKeyPrefix | null }
  | { type: "pending"; text: string }
  /** A mouse press, or a jump to a row of rows that may be newer than the stored ones. */
  | { type: "cursorTo"; row: number; closed?: ReadonlySet<number>; rows?: ViewRow[] }
  | { type: "rows"; rows: ViewRow[]; path: string | null }
  | { type: "selectFile"; path: string | null }
  /** `c` on the cursor's hunk, or a hunk header's button (`header` its row), with the selection read then. */
  | { type: "comment"; header?: number; selection: ReadSelection }
  | { type: "draft"; draft: Draft }
  /** The composer closes and its draft ends: sent, saved or dismissed. */
  | { type: "closeComposer" }
  | { type: "renderLarge" };

export interface Outcome {
  state: PositionState;
  effects: Effect[];
}

/** Whether the composer is drawn now: its review and file are on screen and the file has rows to stand among. */
export function composerDrawn(state: PositionState, ctx: Pick<PositionContext, "review" | "drawable">): boolean {
  const a = state.composer;
  return a !== null && ctx.drawable && a.review === ctx.review && a.file === state.rowsPath && a.file === state.path;
}

/** The focused pane; a comments pane that is hidden hands the focus to the diff. */
export function shownPane(state: PositionState, ctx: Pick<PositionContext, "review" | "drawable" | "commentsOpen">): Pane {
  return state.pane === "comments" && !commentsShown(state, ctx) ? "diff" : state.pane;
}

/** The comments pane stands while the reader opened it and no composer is drawn. */
export function commentsShown(state: PositionState, ctx: Pick<PositionContext, "review" | "drawable" | "commentsOpen">): boolean {
  return ctx.commentsOpen && !composerDrawn(state, ctx);
}

/** The draft of the open composer (empty when nothing is typed yet). */
export function currentDraft(state: PositionState): Draft {
  return (state.composer && state.drafts[draftKey(state.composer)]) || EMPTY_DRAFT;
}

// One object, so a store subscriber sees no change while nothing is typed.
const EMPTY_DRAFT: Draft = { kind: "comment", body: "" };

// The cursor goes to `index`, held within the rows; a row hidden by a fold gives the first visible row after it.
function moveTo(s: PositionState, index: number, closed = s.closedHunks, rows = s.rows): PositionState {
  let at = clampIndex(index, rows.length);
  if (closed.size > 0) {
    const visible = visibleRowIndexes(rows, closed);
    if (!visible.includes(at)) at = visible.find((i) => i > at) ?? visible[visible.length - 1] ?? 0;
  }
  return { ...s, cursor: { index: at, nonce: s.cursor.nonce + 1 } };
}

// Folds are stored; a cursor that a fold hides goes to the last visible row before it.
function setClosed(s: PositionState, closed: ReadonlySet<number>): PositionState {
  const next = { ...s, closedHunks: closed };
  const visible = visibleRowIndexes(s.rows, closed);
  if (visible.length === 0 || visible.includes(s.cursor.index)) return next;
  const before = visible.filter((i) => i < s.cursor.index);
  return moveTo(next, before.length > 0 ? before[before.length - 1] : visible[0]);
}

// The hunk holding the row opens, then the cursor moves there.
function reveal(s: PositionState, row: number): PositionState {
  const header = headerRowOf(s.rows, row);
  const hunk = s.rows[header];
  let closed = s.closedHunks;
  if (hunk?.kind === "header" && closed.has(hunk.hunkIndex)) {
    const next = new Set(closed);
    next.delete(hunk.hunkIndex);
    closed = next;
  }
  return moveTo({ ...s, closedHunks: closed }, row);
}

function currentHunk(s: PositionState) {
  const row = s.rows[headerRowOf(s.rows, s.cursor.index)];
  return row?.kind === "header" ? row : null;
}

function fold(s: PositionState, op: FoldOp): PositionState {
  if (op === "openAll") return setClosed(s, NO_HUNKS);
  if (op === "closeAll") return setClosed(s, new Set(s.rows.flatMap((r) => (r.kind === "header" ? [r.hunkIndex] : []))));
  const hunk = currentHunk(s);
  if (!hunk) return s;
  const next = new Set(s.closedHunks);
  const close = op === "close" || (op === "toggle" && !next.has(hunk.hunkIndex));
  if (close) next.add(hunk.hunkIndex);
  else next.delete(hunk.hunkIndex);
  return setClosed(s, next);
}

const matchesOf = (s: PositionState, query = s.query) => (query === "" ? [] : findMatchingRows(s.rows, query));

function setQuery(s: PositionState, text: string): PositionState {
  const next = { ...s, query: text };
  const found = matchesOf(next);
  if (next.searchOpen && found.length > 0 && !found.includes(s.cursor.index)) return moveTo(next, firstMatchFrom(found, s.cursor.index)!);
  return next;
}

function stepHunk(s: PositionState, dir: 1 | -1): PositionState {
  for (let i = s.cursor.index + dir; i >= 0 && i < s.rows.length; i += dir) if (s.rows[i].kind === "header") return moveTo(s, i);
  return s;
}

function openComposer(s: PositionState, ctx: PositionContext, header: number, selection: ReadSelection): PositionState {
  const file = ctx.selectedPath;
  const row = s.rows[header];
  if (file === null || row?.kind !== "header" || !ctx.drawable || s.rowsPath !== file) return s;
  const kept = selectionInHunk(s.rows, header, selection?.rows ?? null);
  const quote = kept && selection ? quoteRows(s.rows, selection.rows, selection.side) : null;
  const composer: ComposerAnchor = { review: ctx.review, file, hunk: row.header, selection: quote, after: kept?.after ?? null, quoted: kept?.quoted ?? null };
  return { ...withoutEmptyDraft(s), composer };
}

// A composer left without a word leaves no draft behind.
function withoutEmptyDraft(s: PositionState): PositionState {
  if (!s.composer) return s;
  const key = draftKey(s.composer);
  if (!(key in s.drafts) || s.drafts[key].body.trim() !== "") return s;
  const drafts = { ...s.drafts };
  delete drafts[key];
  return { ...s, drafts };
}

function closeComposer(s: PositionState): PositionState {
  if (!s.composer) return s;
  const drafts = { ...s.drafts };
  delete drafts[draftKey(s.composer)];
  return { ...s, composer: null, drafts };
}

type Handler = (s: PositionState, ctx: PositionContext) => Outcome | PositionState;
type ByPane = Partial<Record<Pane, Handler>>;

const done = (state: PositionState, ...effects: Effect[]): Outcome => ({ state, effects });

function inTree(ctx: PositionContext, delta: number): Effect[] {
  const path = treeStep(ctx.visibleFilePaths, ctx.selectedPath, delta, ctx.allFilePaths);
  return path === null ? [] : [{ kind: "select", path }];
}

function treeAt(ctx: PositionContext, index: number): Effect[] {
  const paths = ctx.visibleFilePaths;
  return paths.length === 0 ? [] : [{ kind: "select", path: paths[clampIndex(index, paths.length)] }];
}

const diffMove = (s: PositionState, delta: number) => moveTo(s, moveOverVisibleRows(s.cursor.index, delta, visibleRowIndexes(s.rows, s.closedHunks)));
const scroll = (s: PositionState, px: number) => done(s, { kind: "scrollComments", px });
const revealIf = (s: PositionState, row: number | undefined) => (row === undefined ? s : reveal(s, row));

function paneIntent(intent: Intent): ByPane | null {
  switch (intent.type) {
    case "moveCursor":
      return {
        tree: (s, c) => done(s, ...inTree(c, intent.delta)),
        diff: (s) => diffMove(s, intent.delta),
        comments: (s) => scroll(s, intent.delta * LINE_PX),
      };
    case "gotoTop":
      return { tree: (s, c) => done(s, ...treeAt(c, 0)), diff: (s) => moveTo(s, 0), comments: (s) => scroll(s, -Infinity) };
    case "gotoBottom":
      return {
        tree: (s, c) => done(s, ...treeAt(c, Number.MAX_SAFE_INTEGER)),
        diff: (s) => moveTo(s, s.rows.length - 1),
        comments: (s) => scroll(s, Infinity),
      };
    case "gotoLine":
      return { tree: (s, c) => done(s, ...treeAt(c, intent.line - 1)), diff: (s) => moveTo(s, intent.line - 1) };
    case "paragraph":
      return { diff: (s) => moveTo(s, paragraphTarget(s.cursor.index, intent.dir, s.rows)) };
    case "halfPage":
      return {
        tree: (s, c) => done(s, ...inTree(c, intent.dir * HALF_PAGE)),
        diff: (s) => diffMove(s, intent.dir * HALF_PAGE),
        comments: (s) => scroll(s, intent.dir * HALF_PAGE_PX),
      };
    case "horizontal":
      return { tree: (s, c) => (c.selectedPath === null ? s : done(s, { kind: "toggleDir", path: c.selectedPath, open: intent.dir > 0 })) };
    // Change blocks inside folded hunks are reached by opening them, as search matches are.
    case "nextChange":
      return { diff: (s) => revealIf(s, nextChangeStart(s.cursor.index, changeBlockStarts(s.rows))) };
    case "prevChange":
      return { diff: (s) => revealIf(s, prevChangeStart(s.cursor.index, changeBlockStarts(s.rows))) };
    case "searchNext":
      return { diff: (s) => revealIf(s, stepMatch(matchesOf(s), s.cursor.index, 1)) };
    case "searchPrev":
      return { diff: (s) => revealIf(s, stepMatch(matchesOf(s), s.cursor.index, -1)) };
    default:
      return null;
  }
}

/** The state after one intent, and what the workspace must do besides. */
export function reducePosition(s: PositionState, intent: Intent, ctx: PositionContext): Outcome {
  const byPane = paneIntent(intent);
  if (byPane) {
    const out = byPane[shownPane(s, ctx)]?.(s, ctx) ?? s;
    return "effects" in out ? out : done(out);
  }
  switch (intent.type) {
    case "nextHunk":
      return done(stepHunk(s, 1));
    case "prevHunk":
      return done(stepHunk(s, -1));
    case "startSearch":
      return done(setQuery({ ...s, searchOpen: true }, ""));
    case "commitSearch":
      return done({ ...s, searchOpen: false });
    case "closeSearch":
      return done({ ...s, searchOpen: false, query: "" });
    case "setQuery":
      return done(setQuery(s, intent.text));
    case "fold":
      return done(fold(s, intent.op));
    case "toggleFold": {
      const next = new Set(s.closedHunks);
      if (!next.delete(intent.hunk)) next.add(intent.hunk);
      return done(setClosed(s, next));
    }
    case "focusPane":
      return done({ ...s, pane: focusStep(shownPane(s, ctx), intent.dir, commentsShown(s, ctx)) });
    case "toggleViewed":
      return ctx.selectedPath === null ? done(s) : done(s, { kind: "toggleViewed", path: ctx.selectedPath });
    case "openPalette":
      return done(s, { kind: "togglePalette" });
    case "shortcuts":
      return done(s, { kind: "toggleShortcuts" });
    case "escape": {
      const target = escapeTarget({ searchOpen: s.searchOpen, query: s.query });
      if (target === "search") return done({ ...s, searchOpen: false, query: "" });
      return done(s, { kind: "closeOverlays" });
    }
    case "whichKey":
      return done({ ...s, whichKey: intent.prefix });
    case "pending":
      return done({ ...s, pendingText: intent.text });
    case "cursorTo":
      return done(moveTo(s, intent.row, intent.closed ?? s.closedHunks, intent.rows ?? s.rows));
    case "rows":
      return done(takeRows(s, intent.rows, intent.path));
    case "selectFile":
      if (intent.path === s.path) return done(s);
      // Another file starts at its top, unfolded, without a search.
      return done({ ...s, path: intent.path, cursor: { index: 0, nonce: s.cursor.nonce + 1 }, closedHunks: NO_HUNKS, searchOpen: false, query: "" });
    case "comment": {
      const header = intent.header ?? headerRowOf(s.rows, s.cursor.index);
      return done(openComposer(s, ctx, header, intent.selection));
    }
    case "draft":
      return s.composer ? done({ ...s, drafts: { ...s.drafts, [draftKey(s.composer)]: intent.draft } }) : done(s);
    case "closeComposer":
      return done(closeComposer(s));
    case "renderLarge":
      return done({ ...s, renderLarge: true });
  }
  return done(s);
}

// New rows of the same file (a reload, the other view mode) keep the cursor on its line.
function takeRows(s: PositionState, rows: ViewRow[], path: string | null): PositionState {
  const carried = path !== null && path === s.rowsPath && s.rows.length > 0 ? carryRow(s.rows, s.cursor.index, rows) : null;
  const next = { ...s, rows, rowsPath: path };
  if (carried !== null && carried !== s.cursor.index) return moveTo(next, carried);
  const visible = visibleRowIndexes(rows, s.closedHunks);
  if (s.cursor.index >= rows.length || (s.closedHunks.size > 0 && !visible.includes(s.cursor.index))) return moveTo(next, s.cursor.index);
  return next;
}
