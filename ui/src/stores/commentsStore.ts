import { create } from "zustand";
import { getBackend } from "../backend/getBackend";
import type { Backend, DiffSource, InboxMessage, ReplyStatus } from "../backend/types";
import { reviewIdentity } from "./reviewIdentity";

export type CommentKind = "comment" | "note";

/** One comment for the agent or private note; kept in memory only. */
export interface LocalComment {
  id: string;
  /** The id it was offered to the inbox under; kept across retries so the inbox never holds it twice. */
  messageId: string | null;
  file: string;
  hunk: string | null;
  selection: string | null;
  kind: CommentKind;
  body: string;
  sent: boolean;
  ack: ReplyStatus | null;
  ackDetail: string | null;
  ackAt: number | null;
  createdAt: number;
}

export interface CommentInput {
  file: string;
  hunk: string | null;
  selection: string | null;
  kind: CommentKind;
  body: string;
}

export interface CommentCounts {
  /** Comments for the agent not yet sent. */
  queued: number;
  sent: number;
  /** Every entry, notes included. */
  total: number;
}

export function commentCounts(comments: readonly LocalComment[]): CommentCounts {
  let queued = 0;
  let sent = 0;
  for (const c of comments) {
    if (c.kind !== "comment") continue;
    if (c.sent) sent++;
    else queued++;
  }
  return { queued, sent, total: comments.length };
}

export const replyLabels: Record<ReplyStatus, string> = {
  received: "Seen",
  working: "Working",
  completed: "Done",
  error: "Blocked",
};

/** Sorted by creation time; entries made at the same time keep their order. */
export function byCreation(comments: readonly LocalComment[]): LocalComment[] {
  return [...comments].sort((a, b) => a.createdAt - b.createdAt);
}

// One counter for the whole page, shared by comment ids and message ids.
let counter = 0;

export interface CommentsStoreState {
  repo: string | null;
  identity: string | null;
  comments: LocalComment[];
  agentOffline: boolean;
  /** Ids of the comments whose delivery is under way; such a comment cannot be deleted. */
  delivering: ReadonlySet<string>;
  bindRepo(root: string | null): void;
  bindSource(root: string | null, identity: string | null): void;
  rehydrate(root: string | null, source: DiffSource | null): Promise<void>;
  addComment(input: CommentInput): string;
  submitComment(input: CommentInput): Promise<string>;
  removeComment(id: string): void;
  sendComment(id: string): Promise<void>;
  sendFile(path: string): Promise<void>;
  receiveAck(messageId: string, status: ReplyStatus | null | undefined, detail?: string | null): void;
  ensureAckSubscription(): Promise<void>;
}

export interface CommentsStoreDeps {
  backend?: () => Promise<Backend>;
  now?: () => number;
}

// One empty list for every review without comments, so binding another leaves what reads it as it was.
const NO_COMMENTS: LocalComment[] = [];

export function createCommentsStore(deps: CommentsStoreDeps = {}) {
  const backend = deps.backend ?? getBackend;
  const now = deps.now ?? Date.now;

  return create<CommentsStoreState>((set, get) => {
    // Each review's list, so that moving between sources of one repository keeps them.
    const cache = new Map<string, LocalComment[]>();
    const underWay = new Set<string>();
    const publishUnderWay = () => set({ delivering: new Set(underWay) });
    let ackListening = false;

    const makeId = (prefix: "c" | "m") => {
      const n = ++counter;
      const at = now();
      return { id: `${prefix}-${at.toString(36)}-${n}`, n, at };
    };

    /**
     * Changes entries wherever they live: the bound list and every cached
     * list, so an answer that arrives after the reader moved on still lands
     * in the review the comment belongs to.
     */
    const updateWhere = (match: (c: LocalComment) => boolean, patch: Partial<LocalComment>) => {
      const apply = (list: LocalComment[]) => (list.some(match) ? list.map((c) => (match(c) ? { ...c, ...patch } : c)) : list);
      for (const [identity, list] of cache) cache.set(identity, apply(list));
      const { comments } = get();
      const next = apply(comments);
      if (next !== comments) set({ comments: next });
    };

    const fromInbox = (m: InboxMessage): LocalComment => ({
      id: makeId("c").id,
      messageId: m.messageId,
      file: m.file,
      hunk: m.hunk,
      selection: m.selection,
      kind: "comment",
      body: m.body,
      sent: true,
      ack: m.replyStatus,
      ackDetail: m.replyDetail,
      ackAt: m.replyStatus ? m.updatedAt * 1000 : null,
      createdAt: m.createdAt * 1000,
    });

    return {
      repo: null,
      identity: null,
      comments: NO_COMMENTS,
      agentOffline: false,
      delivering: new Set(),

      bindRepo(root) {
        const previous = get().repo;
        if (root === previous) return;
        if (previous !== null) {
          for (const identity of [...cache.keys()]) if (identity.startsWith(previous + "#")) cache.delete(identity);
        }
        set({ repo: root, identity: null, comments: NO_COMMENTS, agentOffline: false });
      },

      bindSource(root, identity) {
        const current = get();
        if (root === current.repo && identity === current.identity) return;
        if (current.identity !== null) cache.set(current.identity, current.comments);
        set({ repo: root, identity, comments: identity === null ? NO_COMMENTS : (cache.get(identity) ?? NO_COMMENTS), agentOffline: false });
      },

      async rehydrate(root, source) {
        if (!root || !source) return;
        const identity = reviewIdentity(root, source);
        let messages: InboxMessage[];
        try {
          messages = await (await backend()).listReviewComments(root, source);
        } catch {
          messages = [];
        }
        const { repo, identity: bound, comments } = get();
        if (messages.length === 0 || repo !== root || bound !== identity) return;
        const known = new Set(comments.map((c) => c.messageId).filter((id) => id !== null));
        const fresh: LocalComment[] = [];
        for (const m of messages) {
          if (known.has(m.messageId)) continue;
          known.add(m.messageId);
          fresh.push(fromInbox(m));
        }
        if (fresh.length === 0) return;
        const merged = byCreation([...comments, ...fresh]);
        cache.set(identity, merged);
        set({ comments: merged });
      },

      addComment(input) {
        const { id, n, at } = makeId("c");
        const entry: LocalComment = {
          id,
          messageId: null,
          file: input.file,
          hunk: input.hunk,
          selection: input.selection,
          kind: input.kind,
          body: input.body,
          sent: false,
          ack: null,
          ackDetail: null,
          ackAt: null,
          // Comments made within one millisecond keep their order.
          createdAt: at + n,
        };
        set({ comments: [...get().comments, entry] });
        return id;
      },

      async submitComment(input) {
        const id = get().addComment(input);
        if (input.kind === "comment") await get().sendComment(id);
        return id;
      },

      removeComment(id) {
        // The agent may be taking it this moment; once the answer is in, it can go (unsent) or not (sent).
        if (underWay.has(id)) return;
        set({ comments: get().comments.filter((c) => c.id !== id) });
      },

      async sendComment(id) {
        const { repo, identity, comments } = get();
        const entry = comments.find((c) => c.id === id);
        if (repo === null || !entry || entry.kind !== "comment" || entry.sent || underWay.has(id)) return;
        underWay.add(id);
        publishUnderWay();
        try {
          // A comment answered 0 may already be in the inbox (an owner without
          // listeners): its retry goes under the same id, which the inbox ignores.
          const messageId = entry.messageId ?? makeId("m").id;
          if (entry.messageId === null) updateWhere((c) => c.id === id, { messageId });
          const reached = await (
            await backend()
          ).pushReviewFeedback({
            messageId,
            repo,
            file: entry.file,
            hunk: entry.hunk,
            selection: entry.selection,
            verdict: "comment",
            body: entry.body,
          });
          if (reached > 0) updateWhere((c) => c.id === id, { sent: true, messageId });
          // The banner speaks of the review on screen, not of one the reader left.
          if (get().identity === identity) set({ agentOffline: !(reached > 0) });
        } catch {
          // Left queued without a word; the reader can send it again.
        } finally {
          underWay.delete(id);
          publishUnderWay();
        }
      },

      async sendFile(path) {
        const pending = byCreation(get().comments).filter((c) => c.file === path && c.kind === "comment" && !c.sent);
        for (const c of pending) await get().sendComment(c.id);
      },

      receiveAck(messageId, status, detail) {
        if (!status) return;
        updateWhere((c) => c.messageId === messageId, { ack: status, ackDetail: detail ?? null, ackAt: now() });
      },

      async ensureAckSubscription() {
        if (ackListening) return;
        ackListening = true;
        try {
          // Kept for the page's lifetime; never removed.
          await (await backend()).onReplyAck((ack) => get().receiveAck(ack.messageId, ack.status, ack.detail));
        } catch {
          ackListening = false;
        }
      },
    };
  });
}

export const useCommentsStore = createCommentsStore();
