// What the diff pane shows in place of a file: loading, a missing base, no
// changes, a failed load, a file gone from the change, or no file chosen.
import { CircleCheck, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import type { DiffSource } from "../backend/types";

// The widths of the skeleton's bars, twice over.
const WIDTHS = ["40%", "80%", "60%", "83.333%", "50%", "75%", "66.667%"];
const BARS = [...WIDTHS, ...WIDTHS];

export function LoadingSkeleton() {
  return (
    <div role="status" aria-label="Loading changes" className="flex flex-col gap-2 p-4" data-testid="loading-skeleton">
      <div className="h-3 w-40 animate-tavro-pulse rounded-sm text-panel-raised" />
      {BARS.map((width, i) => (
        <div key={i} className="flex items-center gap-3">
          <div className="h-3 w-8 shrink-0 animate-tavro-pulse rounded-sm text-panel-raised" />
          <div className="h-3 animate-tavro-pulse rounded-sm text-panel-raised" style={{ width }} />
        </div>
      ))}
    </div>
  );
}

/**
 * A bar over the top of the diff pane while the review being left stays
 * drawn; it shows only when the next one keeps the reader waiting.
 */
export function SwitchPending() {
  return (
    <div
      role="status"
      aria-label="Loading changes"
      className="pointer-events-none absolute inset-x-0 top-0 z-20 h-0.5 animate-tavro-pulse text-accent [animation-delay:600ms]"
      data-testid="switch-pending"
    />
  );
}

function Centered({ title, text, icon }: { title: string; text?: string; icon?: ReactNode }) {
  return (
    <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 p-10 text-center" data-testid="diff-placeholder">
      {icon}
      <p className="text-sm font-medium text-fg">{title}</p>
      {text && <p className="max-w-md text-xs text-fg-faint">{text}</p>}
    </div>
  );
}

export function BasePrompt() {
  return <Centered title="Choose a base branch to compare against" text="Select the branch this work will merge into from the sidebar." />;
}

/** The clean-tree text promises live updates only while the tree is watched. */
export function NoFiles({ source, watching }: { source: DiffSource; watching: boolean }) {
  const icon = <CircleCheck className="size-6 text-ok" aria-hidden />;
  const text = watching ? "Nothing to review. When your agent edits files, they show up here — watch mode is on." : "Nothing to review.";
  return source.kind === "workingTree" ? (
    <Centered icon={icon} title="Working tree is clean" text={text} />
  ) : (
    <Centered icon={icon} title="No changes in this comparison" text="The two refs point at the same tree." />
  );
}

/** A failed load says why; it never passes for an empty diff. Inline, it stands over the diff last loaded. */
export function LoadFailed({ error, inline = false }: { error: string; inline?: boolean }) {
  if (inline) {
    return (
      <p role="alert" className="shrink-0 border-b border-border bg-panel px-3 py-1.5 font-mono text-xs break-words text-danger" data-testid="diff-error">
        {error}
      </p>
    );
  }
  return (
    <div role="alert" className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 p-10 text-center" data-testid="diff-error">
      <TriangleAlert className="size-6 text-danger" aria-hidden />
      <p className="text-sm font-medium text-fg">Could not load the changes</p>
      <p className="max-w-md font-mono text-xs break-words text-danger">{error}</p>
    </div>
  );
}

/**
 * The place of a file that has left the diff (reverted or committed under the
 * reader, or a comment's file chosen from the comments pane). A comment being
 * written on it stands below; a draft put aside on it is said to be kept.
 */
export function FileGone({ path, draftKept = false, children }: { path: string; draftKept?: boolean; children?: ReactNode }) {
  const text = children ? undefined : draftKept ? "Your draft on it is kept, and comes back with the file." : undefined;
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="file-gone">
      <Centered title={`${path} is no longer in this change`} text={text} />
      {children && <div className="border-t border-border bg-panel p-3 font-sans text-sm">{children}</div>}
    </div>
  );
}

export function NoFileSelected() {
  return <p className="p-4 text-sm text-fg-faint">Select a file to review.</p>;
}
