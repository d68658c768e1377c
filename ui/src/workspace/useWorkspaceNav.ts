// The key bindings of the review workspace: key machine actions and mouse
// reports become intents of the position reducer, and its effects are carried out.
import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import type { FileDiff } from "../backend/types";
import { stepFile } from "../nav/cursor";
import type { ViewRow } from "../nav/rows";
import type { VimActions } from "../nav/vimKeys";
import { drawsRows } from "../review/diff/DiffView";
import { readSelection, type ReadSelection } from "../review/diff/selection";
import type { Draft } from "../review/diff/anchor";
import { focusComposer } from "../review/diff/CommentComposer";
import type { ViewMode } from "../stores/settings";
import { reducePosition, type CommentPlace, type Effect, type Intent, type PositionContext } from "./position";
import { resetPosition, usePositionStore } from "./positionStore";
import { fileAfterToggle } from "./workspaceModel";

export interface WorkspaceNavInput {
  /** The identity of the review on screen. */
  review: string;
  selectedPath: string | null;
  /** The file the diff view draws, which may trail the selection by a render. */
  drawnFile: FileDiff | null;
  /** Its rows as the view draws them (see fileRows), in `mode`. */
  drawnRows: ViewRow[];
  mode: ViewMode;
  /** The comments and notes recorded on the drawn file. */
  drawnComments: readonly CommentPlace[];
  /** The selected file, when a reload took it out of the change: its place stays on screen. */
  gonePath: string | null;
  /** Files the diff on screen renamed, from the old path to the new. */
  moves: readonly (readonly [string, string])[];
  /** File paths in tree order, and those not hidden in collapsed directories. */
  allFilePaths: string[];
  visibleFilePaths: string[];
  /** Whether the reader opened the comments pane; a drawn composer hides it. */
  commentsOpen: boolean;
  selectPath(path: string): void;
  /** Toggles the file's viewed mark; true when it is now viewed. */
  toggleViewed(path: string): boolean;
  toggleDirOf(path: string, open: boolean): void;
  closeOverlays(): void;
  togglePalette(): void;
  toggleShortcuts(): void;
  /** Scrolls the comments pane by px, or to an end with ±Infinity. */
  scrollComments(px: number): void;
}

/** The reducer's view of the workspace from its current input. */
export function positionContext(input: WorkspaceNavInput, renderLarge: boolean): PositionContext {
  return {
    review: input.review,
    selectedPath: input.selectedPath,
    allFilePaths: input.allFilePaths,
    visibleFilePaths: input.visibleFilePaths,
    commentsOpen: input.commentsOpen,
    drawable: input.drawnFile !== null ? drawsRows(input.drawnFile, renderLarge) : input.gonePath !== null,
  };
}

export function useWorkspaceNav(input: WorkspaceNavInput) {
  // Actions read the newest input, so the key hooks are installed once.
  const live = useRef(input);
  live.current = input;

  const api = useMemo(() => {
    const run = (effect: Effect) => {
      const i = live.current;
      switch (effect.kind) {
        case "select":
          return i.selectPath(effect.path);
        case "scrollComments":
          return i.scrollComments(effect.px);
        case "toggleDir":
          return i.toggleDirOf(effect.path, effect.open);
        case "toggleViewed": {
          const next = fileAfterToggle(i.allFilePaths, effect.path, i.toggleViewed(effect.path));
          if (next !== null) i.selectPath(next);
          return;
        }
        case "closeOverlays":
          return i.closeOverlays();
        case "togglePalette":
          return i.togglePalette();
        case "toggleShortcuts":
          return i.toggleShortcuts();
      }
    };
    // Keys can arrive faster than renders: each intent starts from the stored state, not the last render.
    const dispatch = (intent: Intent) => {
      const before = usePositionStore.getState();
      const { state, effects } = reducePosition(before, intent, positionContext(live.current, before.renderLarge));
      if (state !== before) usePositionStore.setState(state, true);
      effects.forEach(run);
    };

    const stepSelected = (dir: 1 | -1) => {
      const path = stepFile(live.current.allFilePaths, live.current.selectedPath, dir);
      if (path !== undefined) live.current.selectPath(path);
    };

    const actions: VimActions = {
      moveCursor: (delta) => dispatch({ type: "moveCursor", delta }),
      gotoTop: () => dispatch({ type: "gotoTop" }),
      gotoBottom: () => dispatch({ type: "gotoBottom" }),
      gotoLine: (line) => dispatch({ type: "gotoLine", line }),
      paragraph: (dir) => dispatch({ type: "paragraph", dir }),
      halfPage: (dir) => dispatch({ type: "halfPage", dir }),
      horizontal: (dir) => dispatch({ type: "horizontal", dir }),
      nextChange: () => dispatch({ type: "nextChange" }),
      prevChange: () => dispatch({ type: "prevChange" }),
      searchNext: () => dispatch({ type: "searchNext" }),
      searchPrev: () => dispatch({ type: "searchPrev" }),
      startSearch: () => dispatch({ type: "startSearch" }),
      commitSearch: () => dispatch({ type: "commitSearch" }),
      fold: (op) => dispatch({ type: "fold", op }),
      focusPane: (dir) => dispatch({ type: "focusPane", dir }),
      toggleViewed: () => dispatch({ type: "toggleViewed" }),
      comment: () => {
        dispatch({ type: "comment", selection: readSelection() });
        focusComposer();
      },
      openPalette: () => dispatch({ type: "openPalette" }),
      shortcuts: () => dispatch({ type: "shortcuts" }),
      escape: () => dispatch({ type: "escape" }),
      whichKey: (prefix) => dispatch({ type: "whichKey", prefix }),
      pending: (text) => dispatch({ type: "pending", text }),
    };

    return {
      actions,
      dispatch,
      moveCursorTo: (row: number) => dispatch({ type: "cursorTo", row }),
      /** An entry of the comments pane: its file is selected, and its hunk once the file's rows are in. */
      jumpTo: (place: CommentPlace) => {
        live.current.selectPath(place.file);
        if (place.hunk !== null) dispatch({ type: "jump", place });
      },
      toggleFold: (hunk: number) => dispatch({ type: "toggleFold", hunk }),
      commentHunk: (header: number, selection: ReadSelection) => {
        dispatch({ type: "comment", header, selection });
        focusComposer();
      },
      setQuery: (text: string) => dispatch({ type: "setQuery", text }),
      closeSearch: () => dispatch({ type: "closeSearch" }),
      searchPrev: () => dispatch({ type: "searchPrev" }),
      setDraft: (draft: Draft) => dispatch({ type: "draft", draft }),
      closeComposer: () => dispatch({ type: "closeComposer" }),
      renderLarge: () => dispatch({ type: "renderLarge" }),
      plain: {
        onNextFile: () => stepSelected(1),
        onPrevFile: () => stepSelected(-1),
        onNextHunk: () => dispatch({ type: "nextHunk" }),
        onPrevHunk: () => dispatch({ type: "prevHunk" }),
        onToggleViewed: () => dispatch({ type: "toggleViewed" }),
        onComment: () => actions.comment(),
      },
    };
  }, []);

  // Renames first, so a renamed file is no other file; another file starts at its top, unfolded, without a search.
  useLayoutEffect(() => api.dispatch({ type: "moves", moves: input.moves }), [api, input.moves]);
  useLayoutEffect(() => api.dispatch({ type: "selectFile", path: input.selectedPath }), [api, input.selectedPath]);
  // The rows the view draws are the ones the keys move over, from the same commit on.
  const rowsPath = input.drawnFile?.path ?? input.gonePath;
  const { drawnRows, mode, drawnComments } = input;
  useLayoutEffect(
    () => api.dispatch({ type: "rows", rows: drawnRows, path: rowsPath, mode, comments: drawnComments }),
    [api, drawnRows, rowsPath, mode, drawnComments],
  );
  useEffect(() => resetPosition, []);

  return api;
}

export type WorkspaceNav = ReturnType<typeof useWorkspaceNav>;
