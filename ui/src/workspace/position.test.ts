import { describe, expect, it } from "vitest";
import type { DiffLine, FileDiff, Hunk } from "../backend/types";
import { buildSplitRows, buildUnifiedRows, type ViewRow } from "../nav/rows";
import { draftKey, placeAnchor } from "../review/diff/anchor";
import {
  commentsShown,
  composerDrawn,
  currentDraft,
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
  return { ...initialPosition, rows, rowsPath: "src/a.ts", path: "src/a.ts", ...over, cursor: { index: over.cursor?.index ?? 0, nonce: 1 } };
}
const at = (index: number) => ({ cursor: { index, nonce: 1 } });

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
      { type: "rows", rows: [], path: "bin.png" },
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
      { type: "rows", rows: UNIFIED, path: "src/a.ts" },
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
    // The draft stays under the key it was opened with.
    const typed = run(s, [
      { type: "draft", draft: { kind: "comment", body: "x" } },
      { type: "rows", rows, path: "src/a.ts" },
    ]).s;
    expect(typed.drafts[draftKey(s.composer!)]).toEqual({ kind: "comment", body: "x" });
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
    expect(currentDraft(s)).toEqual({ kind: "note", body: "second hunk" });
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
    expect(run(state(at(from)), [{ type: "rows", rows, path: "src/a.ts" }]).s.cursor.index).toBe(to);
  });

  it("and back to unified the cursor is on the same line", () => {
    const out = run(state(at(8)), [
      { type: "rows", rows: SPLIT, path: "src/a.ts" },
      { type: "rows", rows: UNIFIED, path: "src/a.ts" },
    ]);
    expect(out.s.cursor.index).toBe(7);
  });

  it("another file's rows start at its top", () => {
    const out = run(state(at(9)), [
      { type: "selectFile", path: "z.ts" },
      { type: "rows", rows: SPLIT, path: "z.ts" },
    ]);
    expect(out.s.cursor.index).toBe(0);
  });
});
