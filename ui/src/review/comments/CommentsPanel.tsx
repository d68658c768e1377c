import * as Tooltip from "@radix-ui/react-tooltip";
import { MessageSquare, RotateCw, Send, Trash2, TriangleAlert, X } from "lucide-react";
import { memo, useMemo, type KeyboardEvent, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import type { ReplyStatus } from "../../backend/types";
import { Badge } from "../../kit/badge";
import { Button } from "../../kit/button";
import { Kbd, KbdKey } from "../../kit/kbd";
import { TooltipContent } from "../../kit/tooltip";
import { cn } from "../../lib/cn";
import { relativeTime } from "../fileStatus";
import { byCreation, commentCounts, replyLabels, type LocalComment } from "../../stores/commentsStore";

export interface ConfiguredAgent {
  name: string;
  command: string;
}

export interface CommentsPanelProps {
  comments: LocalComment[];
  agents: ConfiguredAgent[];
  agentOffline: boolean;
  onClose(): void;
  onOpenSettings(): void;
  /** An entry was chosen: its file, and its hunk when it has one. */
  onSelect(comment: LocalComment): void;
  onSend(id: string): void;
  onSendAll(): void;
  onRemove(id: string): void;
  /** Comments whose delivery is under way: neither sent again nor deleted meanwhile. */
  delivering?: ReadonlySet<string>;
}

export const OFFLINE_TEXT = "This review has no active agent owner. Your comment is saved; ask the intended agent to open this review in Tavro, then retry.";

/** "2 needs delivery · 1 sent", or nothing for an empty list. */
export function countsText(comments: readonly LocalComment[]): string {
  if (comments.length === 0) return "";
  const { queued, sent } = commentCounts(comments);
  return (queued > 0 ? `${queued} needs delivery · ` : "") + `${sent} sent`;
}

/** The send-all button's label, or null when nothing waits. */
export function sendAllLabel(comments: readonly LocalComment[], agentOffline: boolean): string | null {
  const { queued } = commentCounts(comments);
  if (queued === 0) return null;
  return `${agentOffline ? "Retry delivery" : "Send"} ${queued} to agent`;
}

const dotStates: Record<ReplyStatus, string> = {
  received: "bg-accent/80",
  working: "bg-warn/80",
  completed: "bg-ok/80",
  error: "bg-danger",
};

/** What the delivery dot of a comment shows. An unknown stored reply reads as plainly sent. */
export function deliveryDot(c: LocalComment): { label: string; colour: string } {
  if (!c.sent) return { label: "Needs delivery", colour: "bg-warn/80" };
  if (c.ack && Object.hasOwn(replyLabels, c.ack)) return { label: replyLabels[c.ack], colour: dotStates[c.ack] };
  return { label: "Sent", colour: "bg-fg-faint" };
}

function Tip({ label, side, children }: { label: string; side?: "top" | "left"; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <TooltipContent side={side}>{label}</TooltipContent>
    </Tooltip.Root>
  );
}

// Agent replies are Markdown from outside the program: no raw HTML, links that
// go nowhere inside the window, and images shown as their alternative text so
// nothing is fetched.
const replyComponents: Components = {
  a: ({ children }) => <span className="text-accent underline underline-offset-2">{children}</span>,
  img: ({ alt }) => (alt ? <span className="text-fg-faint">[{alt}]</span> : null),
  h1: ({ children }) => <h1 className="text-[12.5px] font-semibold text-fg">{children}</h1>,
  h2: ({ children }) => <h2 className="text-[12px] font-semibold text-fg">{children}</h2>,
  p: ({ children }) => <p className="m-0">{children}</p>,
  ul: ({ children }) => <ul className="list-disc pl-4">{children}</ul>,
  ol: ({ children, start }) => (
    <ol className="list-decimal pl-4" start={start}>
      {children}
    </ol>
  ),
  code: ({ children, className }) => <code className={cn("rounded-sm bg-panel-raised px-1 font-mono text-[11px]", className)}>{children}</code>,
  pre: ({ children }) => <pre className="overflow-x-auto rounded-md bg-panel-raised p-2 font-mono text-[11px] [&_code]:p-0">{children}</pre>,
  table: ({ children }) => (
    <div className="overflow-x-auto">
      <table className="border-collapse text-[11px]">{children}</table>
    </div>
  ),
  th: ({ children }) => <th className="border border-border px-1.5 py-0.5 text-left font-semibold">{children}</th>,
  td: ({ children }) => <td className="border border-border px-1.5 py-0.5">{children}</td>,
};

// Parsing is the costly part of drawing a reply: a redraw of the pane with the same text parses nothing.
export const ReplyMarkdown = memo(function ReplyMarkdown({ text }: { text: string }) {
  return (
    <div className="flex min-w-0 flex-col gap-1.5 text-[12px] leading-relaxed text-fg-muted" data-reply-markdown>
      <Markdown remarkPlugins={[remarkGfm]} skipHtml components={replyComponents}>
        {text}
      </Markdown>
    </div>
  );
});

function DeliveryDot({ comment }: { comment: LocalComment }) {
  const { label, colour } = deliveryDot(comment);
  return (
    <Tip label={label} side="left">
      <span role="img" aria-label={label} className={cn("inline-block size-1.5 shrink-0 rounded-full", colour)} />
    </Tip>
  );
}

function IconAction({ label, onPress, children }: { label: string; onPress(): void; children: ReactNode }) {
  return (
    <Tip label={label}>
      <Button
        variant="ghost"
        size="icon-sm"
        className="size-6"
        aria-label={label}
        onClick={(e) => {
          e.stopPropagation();
          onPress();
        }}
      >
        {children}
      </Button>
    </Tip>
  );
}

function Entry({
  comment: c,
  delivering,
  onSelect,
  onSend,
  onRemove,
}: { comment: LocalComment; delivering: boolean } & Pick<CommentsPanelProps, "onSelect" | "onSend" | "onRemove">) {
  const note = c.kind === "note";
  const unsent = !c.sent && !delivering;
  const select = () => onSelect(c);
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    select();
  };
  return (
    <div
      role="button"
      tabIndex={0}
      data-comment-id={c.id}
      onClick={select}
      onKeyDown={onKeyDown}
      className="group relative cursor-pointer rounded-md py-2 pr-2 pl-3 outline-none hover:bg-accent-muted focus-visible:ring-2 focus-visible:ring-focus-ring"
    >
      <span aria-hidden className={cn("absolute inset-y-1 left-0 w-0.5 rounded-full", note ? "bg-ok" : "bg-accent")} />
      <div className="flex min-w-0 items-center gap-2 text-[11px]">
        <span className={cn("font-semibold", note ? "text-ok" : "text-accent")}>{note ? "Note" : "Comment"}</span>
        {c.hunk && <span className="min-w-0 flex-1 truncate font-mono text-fg-faint">{c.hunk}</span>}
        <span className="ml-auto flex shrink-0 items-center gap-0.5 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
          {unsent && !note && (
            <IconAction label="Retry delivery for this comment" onPress={() => onSend(c.id)}>
              <RotateCw className="size-3.5" />
            </IconAction>
          )}
          {unsent && (
            <IconAction label="Delete this comment" onPress={() => onRemove(c.id)}>
              <Trash2 className="size-3.5" />
            </IconAction>
          )}
        </span>
        {note ? (
          <Badge size="sm" variant="ok">
            Private
          </Badge>
        ) : (
          <DeliveryDot comment={c} />
        )}
      </div>
      <p className="mt-1 line-clamp-3 text-[13px] whitespace-pre-wrap break-words text-fg">{c.body}</p>
      {c.selection && (
        <p className="mt-1.5 line-clamp-2 border-l-2 border-border-strong pl-2 font-mono text-[11px] whitespace-pre-wrap break-all text-fg-muted">
          {c.selection}
        </p>
      )}
      {c.ackDetail && (
        <div role="status" aria-label="Agent response" className="mt-2 rounded-md border border-border bg-bg/40 px-2 py-1.5">
          <div className="mb-1 flex items-center gap-1.5 text-[10px] text-fg-faint">
            <span>agent</span>
            {c.ackAt !== null && <span>{relativeTime(c.ackAt / 1000, Date.now() / 1000)}</span>}
          </div>
          <ReplyMarkdown text={c.ackDetail} />
        </div>
      )}
    </div>
  );
}

function EmptyState({ agents, onOpenSettings }: Pick<CommentsPanelProps, "agents" | "onOpenSettings">) {
  return (
    <div className="flex flex-col items-center gap-3 px-6 py-10 text-center text-[13px] text-fg-muted">
      <MessageSquare className="size-6 text-fg-faint" aria-hidden />
      <p className="text-fg">No comments yet.</p>
      {agents.length > 0 ? (
        <div className="flex flex-col items-center gap-1.5">
          <p>Open this review from:</p>
          <ul className="flex flex-col gap-1">
            {agents.map((a) => (
              <li key={a.name} className="flex items-center gap-2">
                <span>{a.name}</span>
                <KbdKey>{a.command}</KbdKey>
              </li>
            ))}
          </ul>
        </div>
      ) : (
        <>
          <p>Set up Claude Code or Codex before comments can be delivered to an agent.</p>
          <Button size="sm" onClick={onOpenSettings}>
            Set up agents in Settings
          </Button>
        </>
      )}
      <p>
        Then select a hunk and press <Kbd>c</Kbd>.
      </p>
    </div>
  );
}

/** The right-hand pane: comments and notes by file, their delivery and the agent's answers. */
export function CommentsPanel(props: CommentsPanelProps) {
  const { comments, agentOffline, onClose, onSendAll } = props;
  const groups = useMemo(() => {
    const byFile = new Map<string, LocalComment[]>();
    for (const c of byCreation(comments)) {
      const group = byFile.get(c.file);
      if (group) group.push(c);
      else byFile.set(c.file, [c]);
    }
    return [...byFile];
  }, [comments]);
  const counts = countsText(comments);
  const sendAll = sendAllLabel(comments, agentOffline);

  return (
    <aside aria-label="Comments" className="flex h-full w-[21rem] shrink-0 flex-col border-l border-border bg-panel">
      <header className="flex h-11 shrink-0 items-center gap-2 border-b border-border pr-2 pl-3">
        <MessageSquare className="size-4 text-fg-faint" aria-hidden />
        <span className="text-sm font-medium">Comments</span>
        {counts && <span className="truncate text-xs text-fg-faint tabular-nums">{counts}</span>}
        <Button variant="ghost" size="icon-sm" className="ml-auto" aria-label="Close comments" onClick={onClose}>
          <X className="size-4" />
        </Button>
      </header>
      {agentOffline && (
        <div role="alert" className="flex shrink-0 gap-2 border-b border-warn/25 bg-warn/12 px-3 py-2 text-xs leading-snug text-warn">
          <TriangleAlert className="mt-0.5 size-3.5 shrink-0" aria-hidden />
          <p>{OFFLINE_TEXT}</p>
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-y-auto" data-comments-scroll>
        {groups.length === 0 ? (
          <EmptyState agents={props.agents} onOpenSettings={props.onOpenSettings} />
        ) : (
          groups.map(([file, entries]) => (
            <section key={file} aria-label={file}>
              <h3 className="sticky top-0 z-10 truncate border-b border-border bg-panel px-3 py-1.5 font-mono text-[11px] text-fg-muted">{file}</h3>
              <div className="flex flex-col gap-0.5 p-1.5">
                {entries.map((c) => (
                  <Entry
                    key={c.id}
                    comment={c}
                    delivering={props.delivering?.has(c.id) ?? false}
                    onSelect={props.onSelect}
                    onSend={props.onSend}
                    onRemove={props.onRemove}
                  />
                ))}
              </div>
            </section>
          ))
        )}
      </div>
      {sendAll && (
        <div className="shrink-0 border-t border-border p-3">
          <Button variant="primary" className="w-full" onClick={onSendAll}>
            <Send className="size-4" aria-hidden />
            {sendAll}
          </Button>
        </div>
      )}
    </aside>
  );
}
