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
  /** An overlay (the palette, a dialog) stands over the screen. */
  covered?: boolean;
}

/** Where the comment goes: the file, its hunk, and whether it quotes selected lines. */
export function anchorText(anchor: ComposerTarget): string {
  return anchor.file + (anchor.hunk ? ` · ${anchor.hunk}` : "") + (anchor.selection ? " · selected lines" : "");
}

const kindClass = {
  comment: { on: "border-accent/40 bg-accent-muted text-accent", off: "border-border text-fg-muted hover:text-fg" },
  note: { on: "border-ok/40 bg-ok/12 text-ok", off: "border-border text-fg-muted hover:text-fg" },
};

/** The inline editor of a comment for the agent or a private note. */
export function CommentComposer({ anchor, draft, onDraft, onSubmit, onCancel, covered = false }: CommentComposerProps) {
  const { kind, body } = draft;
  const field = useRef<HTMLTextAreaElement>(null);
  // The field takes the focus on opening, and again once an overlay drawn over
  // it has gone (WebKit leaves the focus on the page's body), unless the
  // overlay's action put it elsewhere.
  const opened = useRef(false);
  useLayoutEffect(() => {
    if (covered) return;
    const first = !opened.current;
    opened.current = true;
    let frame = 0;
    const until = performance.now() + 1000;
    const take = () => {
      const el = field.current;
      if (!el) return;
      if (document.querySelector('[role="dialog"]') && performance.now() < until) {
        frame = requestAnimationFrame(take);
        return;
      }
      const at = document.activeElement;
      if (!first && at !== null && at !== document.body) return;
      el.focus({ preventScroll: true });
      el.setSelectionRange(el.value.length, el.value.length);
    };
    take();
    return () => cancelAnimationFrame(frame);
  }, [covered]);

  const trimmed = body.trim();
  const submit = () => {
    if (trimmed !== "") onSubmit({ kind, body: trimmed });
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      submit();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onCancel();
    }
  };

  return (
    <div data-testid="comment-composer" className="flex max-w-3xl flex-col gap-2" onKeyDown={onKeyDown}>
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
