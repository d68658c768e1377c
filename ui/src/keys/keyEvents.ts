import { isEditableTarget } from "../nav/vimKeys";

/** Roles whose keys belong to the element: a dialog, a menu or an open list handles its own presses. */
const OVERLAY_ROLES = '[role="dialog"], [role="alertdialog"], [role="listbox"], [role="menu"]';
const OPEN_DIALOG = '[role="dialog"][data-state="open"], [role="alertdialog"][data-state="open"]';
/** A select whose list is open: until its list takes the focus, presses land on the trigger, outside the list. */
const OPEN_SELECT = '[role="combobox"][aria-expanded="true"]';

type Closest = { closest(selector: string): unknown };

const hasClosest = (target: unknown): target is Closest => typeof (target as Closest | null)?.closest === "function";

/** Whether the target lies inside a dialog, listbox or menu. */
export function isInsideOverlay(target: EventTarget | null): boolean {
  return hasClosest(target) && target.closest(OVERLAY_ROLES) != null;
}

/** Whether a modal dialog is open anywhere on the page (the palette, the shortcuts or flags dialog). */
export function hasOpenDialog(root: Pick<ParentNode, "querySelector"> | undefined = globalThis.document): boolean {
  return root?.querySelector(OPEN_DIALOG) != null;
}

/** Whether a select's list is open anywhere on the page. */
export function hasOpenSelect(root: Pick<ParentNode, "querySelector"> | undefined = globalThis.document): boolean {
  return root?.querySelector(OPEN_SELECT) != null;
}

/**
 * Whether a key press is left for a screen's own key map: not already handled,
 * not typed into a field (unless `fields`), not inside a dialog, listbox or menu,
 * and no dialog or select's list is open.
 */
export function isScreenKey(
  event: Pick<KeyboardEvent, "defaultPrevented" | "target">,
  root: Pick<ParentNode, "querySelector"> | undefined = globalThis.document,
  fields = false,
): boolean {
  return (
    !event.defaultPrevented && (fields || !isEditableTarget(event.target)) && !isInsideOverlay(event.target) && !hasOpenDialog(root) && !hasOpenSelect(root)
  );
}
