import { useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { Button } from "../../kit/button";
import { Kbd } from "../../kit/kbd";
import type { ComposerAnchor, Draft } from "./anchor";

/** What the footer names: the file, the hunk and whether lines are quoted. */
export type ComposerTarget = Pick<ComposerAnchor, "file" | "selection"> & { hunk: string | null };

export interface CommentComposerProps {
  anchor: ComposerTarget;
  /** What is written so far; it lives outside the composer, so a redraw never loses it. */
  draft: Draft;
  onDraft(draft: Draft): void;
  onSubmit(entry: Draft): void;
  onCancel(): void;
  /** Whether the focus is inside the composer; told again whenever that changes. */
  onFocusChange?(focused: boolean): void;
}

/** Where the comment goes: the file, its hunk, and whether it quotes selected lines. */
export function anchorText(anchor: ComposerTarget): string {
  return anchor.file + (anchor.hunk ? ` · ${anchor.hunk}` : "") + (anchor.selection ? " · selected lines" : "");
}

const kindClass = {
  comment: { on: "border-accent/40 bg-accent-muted text-accent", off: "border-border text-fg-muted hover:text-fg" },
  note: { on: "border-ok/40 bg-ok/12 text-ok", off: "border-border text-fg-muted hover:text-fg" },
};

// The drawn composer's way to take the focus back (`c` on its hunk, its
// header's button): the same anchor keeps the same composer, which took the
// focus only when it was first drawn.
const focusRequests = new Set<() => void>();

/** Puts the focus in the drawn composer's field, once the frame that draws it is done. */
export function focusComposer(): void {
  requestAnimationFrame(() => focusRequests.forEach((take) => take()));
}

/** The inline editor of a comment for the agent or a private note. */
export function CommentComposer({ anchor, draft, onDraft, onSubmit, onCancel, onFocusChange }: CommentComposerProps) {
  const { kind, body } = draft;
  const field = useRef<HTMLTextAreaElement>(null);
  const root = useRef<HTMLDivElement>(null);
  // The field takes the focus on opening, once a dialog that closed as it
  // opened (the palette choosing its file) has given the focus back.
  useLayoutEffect(() => {
    let frame = 0;
    const until = performance.now() + 1000;
    const takeFocus = () => {
      const el = field.current;
      if (!el) return;
      el.focus({ preventScroll: true });
      el.setSelectionRange(el.value.length, el.value.length);
    };
    const take = () => {
      if (document.querySelector('[role="dialog"]') && performance.now() < until) {
        frame = requestAnimationFrame(take);
        return;
      }
      takeFocus();
    };
    take();
    focusRequests.add(takeFocus);
    return () => {
      cancelAnimationFrame(frame);
      focusRequests.delete(takeFocus);
    };
  }, []);
  // The key mode follows the focus: typing here is INSERT, a click elsewhere gives the keys back.
  const focusChange = useRef(onFocusChange);
  useLayoutEffect(() => {
    focusChange.current = onFocusChange;
  });
  useLayoutEffect(() => () => focusChange.current?.(false), []);

  const trimmed = body.trim();
  const submit = () => {
    if (trimmed !== "") onSubmit({ kind, body: trimmed });
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      submit();
    } else if (event.key === "Escape") {
      // A layer over the composer (a tooltip, a list) that closed on this Escape keeps it.
      if (event.nativeEvent.defaultPrevented) return;
      event.preventDefault();
      event.stopPropagation();
      onCancel();
    }
  };

  return (
    <div
      ref={root}
      data-testid="comment-composer"
      className="flex max-w-3xl flex-col gap-2"
      onKeyDown={onKeyDown}
      onFocus={() => onFocusChange?.(true)}
      onBlur={(event) => {
        if (!root.current?.contains(event.relatedTarget as Node | null)) onFocusChange?.(false);
      }}
    >
      <div className="flex gap-1.5">
        {(["comment", "note"] as const).map((k) => (
          <button
            key={k}
            type="button"
            aria-pressed={kind === k}
            className={"h-6 rounded-md border px-2 text-xs font-medium " + (kind === k ? kindClass[k].on : kindClass[k].off)}
            onClick={() => onDraft({ kind: k, body })}
          >
            {k === "comment" ? "Comment" : "Note"}
          </button>
        ))}
      </div>
      <textarea
        ref={field}
        name="comment-body"
        aria-label="Comment for the agent"
        rows={3}
        value={body}
        placeholder={kind === "comment" ? "Leave a comment for the agent…" : "Leave a private note…"}
        onChange={(event) => onDraft({ kind, body: event.target.value })}
        className="resize-y rounded-md border border-border bg-code-bg px-2.5 py-2 text-sm text-fg outline-none placeholder:text-fg-faint focus:border-accent/60"
      />
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 truncate font-mono text-[11px] text-fg-faint">{anchorText(anchor)}</span>
        <Button size="sm" variant="ghost" onClick={onCancel}>
          Cancel <Kbd className="h-4 min-w-4 px-1 text-[10px]">esc</Kbd>
        </Button>
        <Button size="sm" variant="primary" disabled={trimmed === ""} onClick={submit}>
          {kind === "comment" ? "Comment" : "Save note"} <Kbd className="h-4 min-w-4 border-transparent bg-black/15 px-1 text-[10px] text-current">⌘↵</Kbd>
        </Button>
      </div>
    </div>
  );
}
