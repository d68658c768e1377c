import { describe, expect, it } from "vitest";
import type { DiffLine, FileDiff, Hunk } from "../backend/types";
import { buildSplitRows, buildUnifiedRows, type ViewRow } from "../nav/rows";
import { placeAnchor } from "../review/diff/anchor";
import {
  commentsShown,
  composerDrawn,
  currentDraft,
  hunkCounts,
  initialPosition,
  reducePosition,
  type Effect,
  type Intent,
  type PositionContext,
  type PositionState,
} from "./position";
import type { Pane } from "./workspaceModel";

// " ctx", "-del", "+add", numbered from the hunk's starts.
function hunk(oldStart: number, newStart: number, body: string[], tail = ""): Hunk {
  let oldNo = oldStart;
  let newNo = newStart;
  const lines: DiffLine[] = body.map((raw) => {
    const content = raw.slice(1);
    if (raw[0] === "-") return { kind: "del", oldNo: oldNo++, newNo: null, content };
    if (raw[0] === "+") return { kind: "add", oldNo: null, newNo: newNo++, content };
    return { kind: "context", oldNo: oldNo++, newNo: newNo++, content };
  });
  const oldLines = oldNo - oldStart;
  const newLines = newNo - newStart;
  return { header: `@@ -${oldStart},${oldLines} +${newStart},${newLines} @@${tail}`, oldStart, oldLines, newStart, newLines, lines };
}
const fileOf = (path: string, ...hunks: Hunk[]): FileDiff => ({ path, oldPath: null, status: "modified", binary: false, lang: "ts", adds: 0, dels: 0, hunks });

// Unified rows: 0 @@, 1 a, 2 -b, 3 +B, 4 c | 5 @@, 6 d, 7 -e, 8 +E, 9 +F, 10 f
const FIRST = hunk(1, 1, [" a", "-b", "+B", " c"]);
const SECOND = hunk(20, 20, [" d", "-e", "+E", "+F", " f"], " tail");
const FILE = fileOf("src/a.ts", FIRST, SECOND);
const UNIFIED = buildUnifiedRows(FILE);
// Split rows: 0 @@, 1 a|a, 2 b|B, 3 c|c | 4 @@, 5 d|d, 6 e|E, 7 -|F, 8 f|f
const SPLIT = buildSplitRows(FILE);
// The agent added two lines above the second hunk: its new side moves down by two.
const RELOADED = buildUnifiedRows(fileOf("src/a.ts", hunk(1, 1, [" a", "-b", "+B", "+x", "+y", " c"]), hunk(20, 22, [" d", "-e", "+E", "+F", " f"], " tail")));
// The second hunk was reverted.
const REVERTED = buildUnifiedRows(fileOf("src/a.ts", FIRST));

const CTX: PositionContext = {
  review: "/r#working",
  selectedPath: "src/a.ts",
  allFilePaths: ["lib/x.ts", "src/a.ts", "src/b.ts", "z.ts"],
  visibleFilePaths: ["lib/x.ts", "src/a.ts", "src/b.ts", "z.ts"],
  commentsOpen: false,
  drawable: true,
};

function state(over: Partial<PositionState> = {}, rows: ViewRow[] = UNIFIED): PositionState {
  return {
    ...initialPosition,
    rows,
    rowsPath: "src/a.ts",
    rowsMode: rows === SPLIT ? "split" : "unified",
    path: "src/a.ts",
    ...over,
    cursor: { index: over.cursor?.index ?? 0, nonce: 1 },
  };
}
const at = (index: number) => ({ cursor: { index, nonce: 1 } });
const rowsOf = (rows: ViewRow[], path = "src/a.ts"): Intent & { type: "rows" } => ({ type: "rows", rows, path, mode: rows === SPLIT ? "split" : "unified" });

function run(s: PositionState, intents: Intent[], ctx: Partial<PositionContext> = {}) {
  const effects: Effect[] = [];
  for (const intent of intents) {
    const out = reducePosition(s, intent, { ...CTX, ...ctx });
    s = out.state;
    effects.push(...out.effects);
  }
  return { s, effects };
}

describe("key intents by pane", () => {
  const select = (path: string): Effect[] => [{ kind: "select", path }];
  // pane, cursor row, intent, the cursor row after it, the effects
  it.each<[Pane, number, Intent, number, Effect[]]>([
    ["diff", 0, { type: "moveCursor", delta: 3 }, 3, []],
    ["diff", 4, { type: "moveCursor", delta: -10 }, 0, []],
    ["diff", 0, { type: "moveCursor", delta: 99 }, 10, []],
    ["diff", 6, { type: "gotoTop" }, 0, []],
    ["diff", 2, { type: "gotoBottom" }, 10, []],
    ["diff", 0, { type: "gotoLine", line: 7 }, 6, []],
    ["diff", 0, { type: "paragraph", dir: 1 }, 2, []],
    ["diff", 0, { type: "halfPage", dir: 1 }, 10, []],
    ["diff", 3, { type: "nextChange" }, 7, []],
    ["diff", 7, { type: "prevChange" }, 2, []],
    ["diff", 10, { type: "nextChange" }, 10, []],
    ["diff", 1, { type: "nextHunk" }, 5, []],
    ["diff", 6, { type: "prevHunk" }, 5, []],
    ["diff", 1, { type: "horizontal", dir: -1 }, 1, []],
    ["tree", 3, { type: "moveCursor", delta: 1 }, 3, select("src/b.ts")],
    ["tree", 3, { type: "moveCursor", delta: -5 }, 3, select("lib/x.ts")],
    ["tree", 3, { type: "gotoTop" }, 3, select("lib/x.ts")],
    ["tree", 3, { type: "gotoBottom" }, 3, select("z.ts")],
    ["tree", 3, { type: "gotoLine", line: 3 }, 3, select("src/b.ts")],
    ["tree", 3, { type: "halfPage", dir: 1 }, 3, select("z.ts")],
    ["tree", 3, { type: "horizontal", dir: -1 }, 3, [{ kind: "toggleDir", path: "src/a.ts", open: false }]],
    ["tree", 3, { type: "nextChange" }, 3, []],
    ["tree", 3, { type: "paragraph", dir: 1 }, 3, []],
    ["comments", 3, { type: "moveCursor", delta: 2 }, 3, [{ kind: "scrollComments", px: 84 }]],
    ["comments", 3, { type: "halfPage", dir: -1 }, 3, [{ kind: "scrollComments", px: -300 }]],
    ["comments", 3, { type: "gotoTop" }, 3, [{ kind: "scrollComments", px: -Infinity }]],
    ["comments", 3, { type: "gotoBottom" }, 3, [{ kind: "scrollComments", px: Infinity }]],
    ["comments", 3, { type: "gotoLine", line: 2 }, 3, []],
  ])("%s pane, cursor %i: %j → row %i", (pane, from, intent, to, effects) => {
    const out = run(state({ pane, ...at(from) }), [intent], { commentsOpen: true });
    expect(out.s.cursor.index).toBe(to);
    expect(out.effects).toEqual(effects);
  });

  it("any pane: v, the palette, the shortcuts", () => {
    const out = run(state({ pane: "tree" }), [{ type: "toggleViewed" }, { type: "openPalette" }, { type: "shortcuts" }]);
    expect(out.effects).toEqual([{ kind: "toggleViewed", path: "src/a.ts" }, { kind: "togglePalette" }, { kind: "toggleShortcuts" }]);
  });

  it("a hidden comments pane hands its keys and its focus to the diff", () => {
    const out = run(state({ pane: "comments", ...at(1) }), [{ type: "moveCursor", delta: 1 }], { commentsOpen: false });
    expect(out.s.cursor.index).toBe(2);
    expect(out.effects).toEqual([]);
  });

  it.each<[Pane, 1 | -1, boolean, Pane]>([
    ["diff", 1, false, "diff"],
    ["diff", 1, true, "comments"],
    ["diff", -1, true, "tree"],
    ["tree", -1, true, "tree"],
  ])("focus from %s by %i (comments open %s): %s", (pane, dir, open, want) => {
    expect(run(state({ pane }), [{ type: "focusPane", dir }], { commentsOpen: open }).s.pane).toBe(want);
  });

  it("j and k right after h count from the collapsed directory", () => {
    // src/ is collapsed with src/a.ts selected inside it.
    const ctx = { visibleFilePaths: ["lib/x.ts", "z.ts"] };
    expect(run(state({ pane: "tree" }), [{ type: "moveCursor", delta: 1 }], ctx).effects).toEqual(select("z.ts"));
    expect(run(state({ pane: "tree" }), [{ type: "moveCursor", delta: -1 }], ctx).effects).toEqual(select("lib/x.ts"));
  });

  it("a file drawn as a panel has no rows, so G and search act on nothing", () => {
    const out = run(state({ ...at(9) }), [
      { type: "rows", rows: [], path: "bin.png", mode: "unified" },
      { type: "gotoBottom" },
      { type: "startSearch" },
      { type: "setQuery", text: "e" },
    ]);
    expect(out.s.cursor.index).toBe(0);
    expect(out.s.rows).toEqual([]);
  });
});

describe("folds", () => {
  it.each<[string, number, Intent[], number, number[]]>([
    ["folding the cursor's hunk moves it to the header", 8, [{ type: "fold", op: "close" }], 5, [1]],
    [
      "zR unfolds all and leaves the cursor",
      5,
      [
        { type: "fold", op: "closeAll" },
        { type: "fold", op: "openAll" },
      ],
      5,
      [],
    ],
    ["zM folds all; the cursor goes to its header", 3, [{ type: "fold", op: "closeAll" }], 0, [0, 1]],
    [
      "za twice is open again",
      2,
      [
        { type: "fold", op: "toggle" },
        { type: "fold", op: "toggle" },
      ],
      0,
      [],
    ],
    ["]c opens a folded hunk to reach its change", 3, [{ type: "toggleFold", hunk: 1 }, { type: "nextChange" }], 7, []],
    ["[c opens a folded hunk too", 6, [{ type: "toggleFold", hunk: 0 }, { type: "prevChange" }], 2, []],
    ["n on a match in a folded hunk opens it", 0, [{ type: "toggleFold", hunk: 1 }, { type: "setQuery", text: "F" }, { type: "searchNext" }], 9, []],
    [
      "a mouse press on a hidden row takes the next visible one",
      0,
      [
        { type: "toggleFold", hunk: 0 },
        { type: "cursorTo", row: 2 },
      ],
      5,
      [0],
    ],
  ])("%s", (_, from, intents, cursor, closed) => {
    const out = run(state(at(from)), intents);
    expect(out.s.cursor.index).toBe(cursor);
    expect([...out.s.closedHunks].sort()).toEqual(closed);
  });
});

describe("escape", () => {
  const composing = () =>
    run(state(at(2)), [
      { type: "comment", selection: null },
      { type: "draft", draft: { kind: "note", body: "half" } },
    ]).s;
  it.each<[string, () => PositionState, Partial<PositionContext>, (s: PositionState) => unknown, unknown, Effect[]]>([
    // The composer takes its own Escape while it holds the focus; the screen's Escape comes only from elsewhere.
    [
      "leaves a drawn composer and its draft alone",
      composing,
      {},
      (s) => [s.composer !== null, currentDraft(s).body],
      [true, "half"],
      [{ kind: "closeOverlays" }],
    ],
    [
      "leaves a composer of another file alone",
      () => ({ ...composing(), path: "z.ts", rowsPath: "z.ts" }),
      {},
      (s) => currentDraft(s).body,
      "half",
      [{ kind: "closeOverlays" }],
    ],
    ["then closes the search and clears the query", () => state({ searchOpen: true, query: "x" }), {}, (s) => [s.searchOpen, s.query], [false, ""], []],
    ["clears a committed query", () => state({ query: "x" }), {}, (s) => s.query, "", []],
    ["then closes the overlays", () => state(), {}, (s) => s.query, "", [{ kind: "closeOverlays" }]],
  ])("%s", (_, from, ctx, read, want, effects) => {
    const out = run(from(), [{ type: "escape" }], ctx);
    expect(read(out.s)).toEqual(want);
    expect(out.effects).toEqual(effects);
  });
});

describe("the composer", () => {
  const open = (selection: Intent & { type: "comment" }, ctx: Partial<PositionContext> = {}, rows = UNIFIED) => run(state(at(6), rows), [selection], ctx).s;

  it("is drawn only where its review and file are on screen and rows can hold it", () => {
    const s = open({ type: "comment", selection: null });
    expect(composerDrawn(s, CTX)).toBe(true);
    expect(commentsShown(s, { ...CTX, commentsOpen: true })).toBe(false);
    // Another file: insert mode ends, the comments pane may show, the draft waits.
    const elsewhere = run(s, [
      { type: "draft", draft: { kind: "comment", body: "kept" } },
      { type: "selectFile", path: "z.ts" },
    ]).s;
    expect(composerDrawn(elsewhere, CTX)).toBe(false);
    expect(commentsShown(elsewhere, { ...CTX, commentsOpen: true })).toBe(true);
    const back = run(elsewhere, [
      { type: "selectFile", path: "src/a.ts" },
      { type: "rows", rows: UNIFIED, path: "src/a.ts", mode: "unified" },
    ]).s;
    expect([composerDrawn(back, CTX), currentDraft(back).body]).toEqual([true, "kept"]);
    expect(composerDrawn(back, { ...CTX, review: "/r#commit:abc" })).toBe(false);
    expect(composerDrawn(back, { ...CTX, drawable: false })).toBe(false);
  });

  it("does not open where it cannot be drawn", () => {
    expect(open({ type: "comment", selection: null }, { drawable: false }).composer).toBeNull();
    expect(open({ type: "comment", selection: null }, { selectedPath: null }).composer).toBeNull();
    expect(run(state({ rows: [] }), [{ type: "comment", selection: null }]).s.composer).toBeNull();
  });

  // the selection read, the anchor's row and quoted rows in the same rows
  it.each<[string, Intent & { type: "comment" }, number | null, { start: number; end: number } | null, string | null]>([
    ["c on the cursor's hunk without a selection stands at its end", { type: "comment", selection: null }, null, null, null],
    [
      "a selection in the hunk is quoted with its markers",
      { type: "comment", selection: { rows: { start: 7, end: 8 }, side: null } },
      8,
      { start: 7, end: 8 },
      "\u2212e\n+E",
    ],
    ["a selection in another hunk is not this hunk's", { type: "comment", selection: { rows: { start: 1, end: 2 }, side: null } }, null, null, null],
    [
      "a button on the first hunk ignores a selection in the second",
      { type: "comment", header: 0, selection: { rows: { start: 6, end: 7 }, side: null } },
      null,
      null,
      null,
    ],
    [
      "context alone is quoted without markers",
      { type: "comment", header: 0, selection: { rows: { start: 1, end: 1 }, side: null } },
      1,
      { start: 1, end: 1 },
      "a",
    ],
  ])("%s", (_, intent, afterRow, selectionRows, quote) => {
    const s = open(intent);
    expect(s.composer!.selection).toBe(quote);
    expect(placeAnchor(UNIFIED, s.composer!)).toMatchObject({ afterRow, selectionRows });
  });

  it("quotes one side of a split drag", () => {
    const s = open({ type: "comment", selection: { rows: { start: 5, end: 7 }, side: "new" } }, {}, SPLIT);
    expect(s.composer!.selection).toBe(" d\n+E\n+F");
    const old = open({ type: "comment", selection: { rows: { start: 5, end: 7 }, side: "old" } }, {}, SPLIT);
    expect(old.composer!.selection).toBe(" d\n\u2212e");
  });

  // The anchor is held by its lines: the same lines in the other view mode and after a reload.
  it.each<[string, ViewRow[], number, number | null, { start: number; end: number } | null]>([
    ["split rows", SPLIT, 4, 7, { start: 6, end: 7 }],
    ["a reload that moved its hunk down", RELOADED, 7, 11, { start: 9, end: 11 }],
    ["its hunk reverted: at the top", REVERTED, -1, null, null],
  ])("keeps its lines across %s", (_, rows, header, afterRow, selectionRows) => {
    const s = open({ type: "comment", selection: { rows: { start: 7, end: 9 }, side: null } });
    expect(placeAnchor(rows, s.composer!)).toEqual({ header, afterRow, selectionRows });
    // The draft goes with its hunk.
    const typed = run(s, [{ type: "draft", draft: { kind: "comment", body: "x" } }, rowsOf(rows)]).s;
    expect(currentDraft(typed).body).toBe("x");
    expect(placeAnchor(rows, typed.composer!)).toEqual({ header, afterRow, selectionRows });
  });

  it("keeps a draft per hunk until it is sent or dismissed; an empty one leaves nothing", () => {
    let s = open({ type: "comment", selection: null });
    s = run(s, [
      { type: "draft", draft: { kind: "note", body: "second hunk" } },
      { type: "cursorTo", row: 1 },
      { type: "comment", selection: null },
    ]).s;
    expect(currentDraft(s)).toEqual({ kind: "comment", body: "" });
    s = run(s, [
      { type: "cursorTo", row: 6 },
      { type: "comment", selection: null },
    ]).s;
    expect(currentDraft(s)).toMatchObject({ kind: "note", body: "second hunk" });
    expect(Object.keys(s.drafts)).toHaveLength(1);
    s = run(s, [{ type: "closeComposer" }]).s;
    expect([s.composer, s.drafts]).toEqual([null, {}]);
  });
});

describe("new rows of the same file", () => {
  // cursor row, the new rows, the cursor row after
  it.each<[string, number, ViewRow[], number]>([
    ["to split keeps the line", 9, SPLIT, 7],
    ["a deleted line in split is its paired row", 7, SPLIT, 6],
    ["a header stays the header", 5, SPLIT, 4],
    ["a reload keeps the line", 10, RELOADED, 12],
    ["its hunk gone: held within the rows", 9, REVERTED, 4],
  ])("%s", (_, from, rows, to) => {
    const out = run(state(at(from)), [rowsOf(rows)]).s.cursor;
    expect(out.index).toBe(to);
    // A reload carries the cursor without scrolling to it; the other view scrolls there.
    expect(out.nonce).toBe(rows === SPLIT ? 2 : 1);
  });

  it("and back to unified the cursor is on the same line", () => {
    const out = run(state(at(8)), [
      { type: "rows", rows: SPLIT, path: "src/a.ts", mode: "split" },
      { type: "rows", rows: UNIFIED, path: "src/a.ts", mode: "unified" },
    ]);
    expect(out.s.cursor.index).toBe(7);
  });

  it("another file's rows start at its top", () => {
    const out = run(state(at(9)), [
      { type: "selectFile", path: "z.ts" },
      { type: "rows", rows: SPLIT, path: "z.ts", mode: "split" },
    ]);
    expect(out.s.cursor.index).toBe(0);
  });
});

describe("one identity for a hunk across reloads", () => {
  const SECOND_HEADER = SECOND.header;
  const MOVED_HEADER = (RELOADED[7] as { header: string }).header;
  // The agent added a hunk above both: the first is hunk 1 now, the second hunk 2.
  const ADDED_BEFORE = buildUnifiedRows(
    fileOf("src/a.ts", hunk(0, 0, ["+top"]), hunk(1, 2, [" a", "-b", "+B", " c"]), hunk(20, 21, [" d", "-e", "+E", "+F", " f"], " tail")),
  );
  const typing = (s: PositionState, body: string) => run(s, [{ type: "draft", draft: { kind: "comment", body } }]).s;
  // The composer open on the second hunk, "kept" written in it.
  const writing = () => typing(run(state(at(8)), [{ type: "comment", selection: null }]).s, "kept");
  const comment = { id: "c1", file: "src/a.ts", hunk: SECOND_HEADER };

  it.each<[string, () => PositionState, (s: PositionState) => unknown, unknown]>([
    [
      "a reload that moved its header: the composer records the header as it is now, its draft with it",
      () => run(writing(), [rowsOf(RELOADED)]).s,
      (s) => [s.composer!.hunk, currentDraft(s).body, placeAnchor(RELOADED, s.composer!).header],
      [MOVED_HEADER, "kept", 7],
    ],
    [
      "a draft put aside on the second hunk is found again there after its header moved",
      () =>
        run(writing(), [{ type: "comment", header: 0, selection: null }, rowsOf(RELOADED), { type: "cursorTo", row: 9 }, { type: "comment", selection: null }])
          .s,
      (s) => [s.composer!.hunk, currentDraft(s).body],
      [MOVED_HEADER, "kept"],
    ],
    [
      "a fold stays on its hunk when a hunk is added before it",
      () => run(state(at(6)), [{ type: "fold", op: "close" }, rowsOf(ADDED_BEFORE)]).s,
      (s) => [[...s.closedHunks], s.cursor.index],
      [[2], 7],
    ],
    [
      "a comment's hunk is counted and jumped to by the header its hunk has now",
      () =>
        run(state(at(1)), [
          { type: "rows", rows: [...UNIFIED], path: "src/a.ts", mode: "unified", comments: [comment] },
          { type: "rows", rows: RELOADED, path: "src/a.ts", mode: "unified", comments: [comment] },
          { type: "jump", place: comment },
        ]).s,
      (s) => [[...hunkCounts(s.rows, s.places, [comment])], s.cursor.index, s.jump],
      [[[MOVED_HEADER, 1]], 7, null],
    ],
    [
      "a comment whose file was not drawn through the reload is found by its hunk's old lines",
      () =>
        run(state(), [
          { type: "selectFile", path: "z.ts" },
          rowsOf(UNIFIED, "z.ts"),
          { type: "jump", place: comment },
          { type: "selectFile", path: "src/a.ts" },
          rowsOf(RELOADED),
        ]).s,
      (s) => [[...hunkCounts(s.rows, s.places, [comment])], s.cursor.index],
      [[[MOVED_HEADER, 1]], 7],
    ],
    [
      "a rename carries the draft, the composer and the position to the new path",
      () => run(writing(), [{ type: "moves", moves: [["src/a.ts", "src/c.ts"]] }, { type: "selectFile", path: "src/c.ts" }, rowsOf(RELOADED, "src/c.ts")]).s,
      (s) => [s.composer!.file, s.composer!.hunk, currentDraft(s).body, s.cursor.index, composerDrawn(s, CTX)],
      ["src/c.ts", MOVED_HEADER, "kept", 10, true],
    ],
    [
      "a file gone keeps its draft and its composer drawn in its place, and gets them back when it returns",
      () => run(writing(), [rowsOf([]), { type: "setQuery", text: "e" }]).s,
      (s) => [currentDraft(s).body, composerDrawn(s, CTX), run(s, [rowsOf(RELOADED)]).s.composer!.hunk],
      ["kept", true, MOVED_HEADER],
    ],
  ])("%s", (_, make, read, want) => {
    expect(read(make())).toEqual(want);
  });

  it("counts a file's comments and notes per hunk; one without a hunk or whose hunk is gone counts nowhere", () => {
    const c = (id: string, hunk: string | null) => ({ id, file: "src/a.ts", hunk });
    const list = [c("1", FIRST.header), c("2", FIRST.header), c("3", SECOND_HEADER), c("4", null), c("5", "@@ -90,2 +90,2 @@")];
    expect([...hunkCounts(UNIFIED, {}, list)]).toEqual([
      [FIRST.header, 2],
      [SECOND_HEADER, 1],
    ]);
    expect(hunkCounts([], {}, list).size).toBe(0);
  });

  it("v on a file gone from the change moves on without marking it", () => {
    const out = run(state(), [{ type: "toggleViewed" }], { selectedPath: "gone.ts" });
    expect(out.effects).toEqual([{ kind: "select", path: "lib/x.ts" }]);
  });
});
