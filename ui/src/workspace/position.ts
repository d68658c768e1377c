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
  stepFile,
  stepMatch,
  visibleRowIndexes,
} from "../nav/cursor";
import type { ViewRow } from "../nav/rows";
import type { ViewMode } from "../stores/settings";
import type { FoldOp, WhichKeyPrefix } from "../nav/vimKeys";
import { quoteRows } from "../review/diff/quote";
import type { ReadSelection } from "../review/diff/selection";
import {
  carryRow,
  draftKey,
  headerRowOf,
  hunkFoundAgain,
  reanchor,
  selectionInHunk,
  type ComposerAnchor,
  type Draft,
  type KeptDraft,
} from "../review/diff/anchor";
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
  /** The drawn file's rows, the path they belong to and the view they were built for. */
  rows: ViewRow[];
  rowsPath: string | null;
  rowsMode: ViewMode | null;
  /** The file the cursor, folds and search belong to. */
  path: string | null;
  closedHunks: ReadonlySet<number>;
  pane: Pane;
  searchOpen: boolean;
  query: string;
  composer: ComposerAnchor | null;
  /** What is being written, by `draftKey`; kept until sent, saved or dismissed. */
  drafts: Readonly<Record<string, KeptDraft>>;
  /** A comment's hunk by the header it has now, by comment id, where that is not the header it was recorded with. */
  places: Readonly<Record<string, string>>;
  /** A comment's hunk to put the cursor on once its file's rows are in. */
  jump: CommentPlace | null;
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
  rowsMode: null,
  path: null,
  closedHunks: NO_HUNKS,
  pane: "diff",
  searchOpen: false,
  query: "",
  composer: null,
  drafts: {},
  places: {},
  jump: null,
  renderLarge: false,
  whichKey: null,
  pendingText: "",
};

/** A comment's place: its file and the hunk header it was recorded with. */
export interface CommentPlace {
  id: string;
  file: string;
  hunk: string | null;
}

/** What the reducer reads but does not own. */
export interface PositionContext {
  review: string;
  selectedPath: string | null;
  /** File paths in tree order, and those not hidden in collapsed directories. */
  allFilePaths: string[];
  visibleFilePaths: string[];
  /** The reader opened the comments pane. */
  commentsOpen: boolean;
  /**
   * A composer can be drawn for the drawn file: it has rows and is not
   * collapsed as large, or it has left the change (its place says so).
   */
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
  /** A mouse press on a row. */
  | { type: "cursorTo"; row: number }
  /** The drawn file's rows as built for the view, with the comments recorded on it. */
  | { type: "rows"; rows: ViewRow[]; path: string | null; mode: ViewMode; comments?: readonly CommentPlace[] }
  /** An entry of the comments pane: its hunk once its file's rows are in. */
  | { type: "jump"; place: CommentPlace }
  /** Files a reload renamed, from their old path to the new. */
  | { type: "moves"; moves: readonly (readonly [string, string])[] }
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
// A move scrolls its row into view; a cursor only carried to its line (`scroll` false) does not.
function moveTo(s: PositionState, index: number, closed = s.closedHunks, rows = s.rows, scroll = true): PositionState {
  let at = clampIndex(index, rows.length);
  if (closed.size > 0) {
    const visible = visibleRowIndexes(rows, closed);
    if (!visible.includes(at)) at = visible.find((i) => i > at) ?? visible[visible.length - 1] ?? 0;
  }
  if (!scroll && at === s.cursor.index) return s;
  return { ...s, cursor: { index: at, nonce: s.cursor.nonce + (scroll ? 1 : 0) } };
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
  const was = s.composer;
  const opened = was && draftKey(was) === draftKey({ review: ctx.review, file, hunk: row.header }) ? was.opened : (was?.opened ?? 0) + 1;
  const composer: ComposerAnchor = {
    review: ctx.review,
    file,
    opened,
    hunk: row.header,
    selection: quote,
    after: kept?.after ?? null,
    quoted: kept?.quoted ?? null,
  };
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
    case "toggleViewed": {
      if (ctx.selectedPath === null) return done(s);
      if (ctx.allFilePaths.includes(ctx.selectedPath)) return done(s, { kind: "toggleViewed", path: ctx.selectedPath });
      // A file that left the change has nothing to mark: v moves on.
      const next = stepFile(ctx.allFilePaths, ctx.selectedPath, 1);
      return next === undefined ? done(s) : done(s, { kind: "select", path: next });
    }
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
      return done(moveTo(s, intent.row));
    case "rows":
      return done(takeRows(s, intent, ctx.review));
    case "jump":
      return done(jumpTo({ ...s, jump: intent.place }));
    case "moves":
      return done(moveFiles(s, intent.moves, ctx.review));
    case "selectFile": {
      if (intent.path === s.path) return done(s);
      // Another file starts at its top, unfolded, without a search.
      const jump = s.jump?.file === intent.path ? s.jump : null;
      return done({ ...s, path: intent.path, cursor: { index: 0, nonce: s.cursor.nonce + 1 }, closedHunks: NO_HUNKS, searchOpen: false, query: "", jump });
    }
    case "comment": {
      const header = intent.header ?? headerRowOf(s.rows, s.cursor.index);
      return done(openComposer(s, ctx, header, intent.selection));
    }
    case "draft": {
      const a = s.composer;
      if (!a) return done(s);
      const kept: KeptDraft = { ...intent.draft, review: a.review, file: a.file, hunk: a.hunk };
      return done({ ...s, drafts: { ...s.drafts, [draftKey(a)]: kept } });
    }
    case "closeComposer":
      return done(closeComposer(s));
    case "renderLarge":
      return done({ ...s, renderLarge: true });
  }
  return done(s);
}

/** The header row of a comment's hunk among `rows`: by the header it has now, else its hunk found again; -1 when gone. */
export function commentHunkRow(rows: ViewRow[], places: PositionState["places"], c: CommentPlace): number {
  if (c.hunk === null) return -1;
  const header = places[c.id] ?? c.hunk;
  const exact = rows.findIndex((r) => r.kind === "header" && r.header === header);
  return exact >= 0 ? exact : (hunkFoundAgain(rows, header)?.row ?? -1);
}

/** The number of comments and notes on each hunk of `rows`, by the hunk's header as it is now. */
export function hunkCounts(rows: ViewRow[], places: PositionState["places"], comments: readonly CommentPlace[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const c of comments) {
    const row = rows[commentHunkRow(rows, places, c)];
    if (row?.kind === "header") counts.set(row.header, (counts.get(row.header) ?? 0) + 1);
  }
  return counts;
}

// A pending jump lands once its file's rows are in; a hunk no longer there leaves the cursor where it is.
function jumpTo(s: PositionState): PositionState {
  const j = s.jump;
  if (!j || j.file !== s.rowsPath || j.file !== s.path) return s;
  const row = commentHunkRow(s.rows, s.places, j);
  const next = { ...s, jump: null };
  return row < 0 ? next : reveal(next, row);
}

// Each draft that `move` gives anew goes under its new key; one already kept
// there stays, and the moved one keeps its old key rather than be lost.
function rekeyDrafts(drafts: PositionState["drafts"], move: (d: KeptDraft) => KeptDraft): PositionState["drafts"] {
  let out: Record<string, KeptDraft> | null = null;
  for (const [key, d] of Object.entries(drafts)) {
    const next = move(d);
    const to = draftKey(next);
    if (next === d || to in drafts || (out !== null && to in out)) continue;
    out ??= { ...drafts };
    delete out[key];
    out[to] = next;
  }
  return out ?? drafts;
}

// Drafts, the composer and the position follow files a reload renamed.
function moveFiles(s: PositionState, moves: readonly (readonly [string, string])[], review: string): PositionState {
  if (moves.length === 0) return s;
  const to = new Map(moves);
  const moved = (file: string) => to.get(file) ?? file;
  const drafts = rekeyDrafts(s.drafts, (d) => (d.review === review && to.has(d.file) ? { ...d, file: moved(d.file) } : d));
  const a = s.composer;
  const composer = a && a.review === review && to.has(a.file) ? { ...a, file: moved(a.file) } : a;
  const path = s.path === null ? null : moved(s.path);
  const rowsPath = s.rowsPath === null ? null : moved(s.rowsPath);
  const jump = s.jump && { ...s.jump, file: moved(s.jump.file) };
  return { ...s, drafts, composer, path, rowsPath, jump };
}

// Every hunk identity of the file (folds, drafts, the composer's anchor, the
// comments' places) goes over to its hunk as found again in the new rows.
function carryHunks(s: PositionState, before: ViewRow[], rows: ViewRow[], path: string, review: string, comments: readonly CommentPlace[]): PositionState {
  const found = new Map<string, ReturnType<typeof hunkFoundAgain>>();
  const again = (header: string) => {
    if (!found.has(header)) found.set(header, hunkFoundAgain(rows, header));
    return found.get(header)!;
  };

  let closed: ReadonlySet<number> = NO_HUNKS;
  if (s.closedHunks.size > 0) {
    const next = new Set<number>();
    for (const r of before) {
      if (r.kind !== "header" || !s.closedHunks.has(r.hunkIndex)) continue;
      const now = again(r.header);
      if (now) next.add((rows[now.row] as { hunkIndex: number }).hunkIndex);
    }
    closed = next;
  }

  const drafts = rekeyDrafts(s.drafts, (d) => {
    if (d.review !== review || d.file !== path) return d;
    const now = again(d.hunk);
    return now && now.header !== d.hunk ? { ...d, hunk: now.header } : d;
  });

  let composer = s.composer;
  if (composer && composer.review === review && composer.file === path) {
    const now = again(composer.hunk);
    if (now) composer = reanchor(composer, now.header, now.shift);
  }

  let places = s.places;
  for (const c of comments) {
    if (c.hunk === null) continue;
    const was = s.places[c.id] ?? c.hunk;
    const now = again(was)?.header ?? was;
    if (now === was) continue;
    const { [c.id]: _, ...others } = places;
    places = now === c.hunk ? others : { ...others, [c.id]: now };
  }

  return { ...s, closedHunks: closed, drafts, composer, places };
}

// New rows of the same file (a reload, the other view mode) keep the cursor on
// its line, and the file's hunks keep what was theirs. A reload leaves the
// view where the reader scrolled it; the other view scrolls to the cursor.
function takeRows(s: PositionState, intent: Intent & { type: "rows" }, review: string): PositionState {
  const { rows, path, mode } = intent;
  if (rows === s.rows && path === s.rowsPath && mode === s.rowsMode) return s;
  const same = path !== null && path === s.rowsPath;
  const reload = same && mode === s.rowsMode;
  let next: PositionState = { ...s, rows, rowsPath: path, rowsMode: mode };
  if (path !== null) next = carryHunks(next, same ? s.rows : [], rows, path, review, intent.comments ?? []);
  const carried = same && s.rows.length > 0 ? carryRow(s.rows, s.cursor.index, rows) : null;
  if (carried !== null && carried !== s.cursor.index) next = moveTo(next, carried, next.closedHunks, rows, !reload);
  else {
    const visible = visibleRowIndexes(rows, next.closedHunks);
    const at = next.cursor.index;
    if (at >= rows.length || (next.closedHunks.size > 0 && !visible.includes(at))) next = moveTo(next, at, next.closedHunks, rows, !reload);
  }
  return jumpTo(next);
}
