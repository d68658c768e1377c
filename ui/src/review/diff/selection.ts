// What the reader has selected in the diff, read when a comment starts, so the
// comment can quote those rows and stand after them.

/** Longest quoted selection, in characters. */
export const MAX_SELECTION_CHARS = 8000;

type NodeLike = { parentElement: ElementLike | null } | ElementLike;
interface ElementLike {
  closest(selector: string): ElementLike | null;
  getAttribute(name: string): string | null;
}
type SelectionLike = Pick<Selection, "toString"> & { anchorNode: unknown; focusNode: unknown; isCollapsed?: boolean };

const currentSelection = (): SelectionLike | null => (typeof window === "undefined" ? null : window.getSelection());

function elementOf(node: unknown): ElementLike | null {
  if (!node || typeof node !== "object") return null;
  if ("closest" in node && typeof (node as ElementLike).closest === "function") return node as ElementLike;
  return (node as NodeLike as { parentElement: ElementLike | null }).parentElement ?? null;
}

function rowOf(node: unknown): number | null {
  const row = elementOf(node)?.closest("[data-diff-row]")?.getAttribute("data-row");
  if (row == null) return null;
  const n = Number(row);
  return Number.isInteger(n) ? n : null;
}

/**
 * The diff rows that hold the selection's two ends, smaller first; null when
 * neither is in a row, and for a plain click, which selects nothing.
 */
export function selectedRowRange(selection: SelectionLike | null = currentSelection()): { start: number; end: number } | null {
  if (!selection || selection.isCollapsed || selection.toString() === "") return null;
  const ends = [rowOf(selection.anchorNode), rowOf(selection.focusNode)].filter((r): r is number => r !== null);
  if (ends.length === 0) return null;
  return { start: Math.min(...ends), end: Math.max(...ends) };
}

/** The side of a split row the selection starts on (its anchor, else its focus); none outside split cells. */
export function selectedSide(selection: SelectionLike | null = currentSelection()): "old" | "new" | null {
  if (!selection) return null;
  for (const node of [selection.anchorNode, selection.focusNode]) {
    const side = elementOf(node)?.closest("[data-side]")?.getAttribute("data-side");
    if (side === "old" || side === "new") return side;
  }
  return null;
}

/** What a comment started now would quote: the selected rows and the split side they were selected on. */
export function readSelection(selection: SelectionLike | null = currentSelection()) {
  const rows = selectedRowRange(selection);
  return rows && { rows, side: selectedSide(selection) };
}

export type ReadSelection = ReturnType<typeof readSelection>;

let lastSeen: ReadSelection = null;
let tracking = false;

/**
 * Follows the page's selection, so a control that takes the focus (which in
 * WebKit clears the selection before any focus event) can still read what was
 * selected just before.
 */
export function trackSelection(): void {
  if (tracking || typeof document === "undefined") return;
  tracking = true;
  document.addEventListener("selectionchange", () => (lastSeen = readSelection()));
}

/** The selection as the last selection change left it. */
export const lastSelection = (): ReadSelection => lastSeen;
