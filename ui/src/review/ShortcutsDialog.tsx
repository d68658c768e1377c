import * as Dialog from "@radix-ui/react-dialog";
import { DialogContent, DialogDescription, DialogHeader, DialogTitle } from "../kit/dialog";
import { Kbd } from "../kit/kbd";

/** A group's title and its shortcuts: keys (chips split on spaces) and what they do. */
type ShortcutTable = Array<{ title: string; rows: Array<[keys: string, description: string]> }>;

const vimTable: ShortcutTable = [
  {
    title: "Move (cursor)",
    rows: [
      ["j", "Down a line"],
      ["k", "Up a line"],
      ["5 j", "Down 5 (counts)"],
      ["g g", "Top of file"],
      ["G", "Bottom of file"],
      ["{", "Prev block"],
      ["}", "Next block"],
      ["^ d", "Half-page down"],
      ["^ u", "Half-page up"],
    ],
  },
  {
    title: "Diff & search",
    rows: [
      ["] c", "Next change"],
      ["[ c", "Prev change"],
      ["/", "Search in file"],
      ["n", "Next match"],
      ["N", "Prev match"],
      ["z a", "Toggle fold"],
      ["z o", "Open fold"],
      ["z c", "Close fold"],
      ["z R", "Open all folds"],
      ["z M", "Close all folds"],
    ],
  },
  {
    title: "Act & panes",
    rows: [
      ["v", "Toggle viewed"],
      ["c", "Comment at cursor"],
      ["^ w h", "Focus pane left"],
      ["^ w l", "Focus pane right"],
      ["^ h", "Also: pane left"],
      ["^ l", "Also: pane right"],
      ["h", "Collapse dir (tree)"],
      ["l", "Expand dir (tree)"],
      [":", "Command palette"],
      [": q", "Close repository"],
      ["⌘ K", "Command palette"],
      ["⌘ Z", "Undo review action"],
      ["?", "This dialog"],
      ["Esc", "Close / cancel"],
    ],
  },
];

const plainTable: ShortcutTable = [
  {
    title: "Navigation",
    rows: [
      ["j", "Next file"],
      ["k", "Previous file"],
      ["n", "Next hunk"],
      ["p", "Previous hunk"],
    ],
  },
  {
    title: "Review",
    rows: [
      ["v", "Toggle viewed"],
      ["c", "Comment on hunk"],
      ["u", "Unified view"],
      ["s", "Split view"],
    ],
  },
  {
    title: "App",
    rows: [
      ["⌘ K", "Command palette"],
      ["⌘ Z", "Undo review action"],
      ["?", "This dialog"],
      ["Esc", "Close overlay"],
    ],
  },
];

export interface ShortcutsDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  vim: boolean;
}

/** The keys of the review, as the vim table or the plain one. */
export function ShortcutsDialog({ open, onOpenChange, vim }: ShortcutsDialogProps) {
  const table = vim ? vimTable : plainTable;
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[36rem]">
        <DialogHeader>
          <DialogTitle>Keyboard shortcuts</DialogTitle>
          <DialogDescription>
            {vim ? "Vim motions are on. Arrows and the mouse always work too." : "Tavro is keyboard-first. The mouse is optional."}
          </DialogDescription>
        </DialogHeader>
        <div className="grid grid-cols-[1fr_1fr_1.2fr] gap-4">
          {table.map((group) => (
            <section key={group.title} className="flex min-w-0 flex-col gap-1.5">
              <h3 className="mb-0.5 text-[11px] font-medium tracking-wider text-fg-faint uppercase">{group.title}</h3>
              {group.rows.map(([keys, description]) => (
                <div key={keys + description} className="flex items-center justify-between gap-2 text-xs text-fg-muted">
                  <span className="min-w-0 truncate">{description}</span>
                  <Kbd keys={keys.split(" ")} className="shrink-0" />
                </div>
              ))}
            </section>
          ))}
        </div>
      </DialogContent>
    </Dialog.Root>
  );
}
