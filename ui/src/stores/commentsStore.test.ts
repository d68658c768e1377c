import { describe, expect, it } from "vitest";
import type { DiffSource, InboxMessage } from "../backend/types";
import { handAnsweredReviewBackend } from "../testing/reviewBackend";
import { commentCounts, createCommentsStore, type CommentInput } from "./commentsStore";
import { reviewIdentity } from "./reviewIdentity";

const ROOT = "/r/";
const OTHER = "/other/";
const WT: DiffSource = { kind: "workingTree" };
const COMMIT: DiffSource = { kind: "commit", rev: "abc" };

const flush = () => new Promise((r) => setTimeout(r, 0));

/** A back end whose feedback and inbox answers the test releases by hand. */
function harness() {
  const { backend, pushes, lists, ack } = handAnsweredReviewBackend();
  const clock = { t: 1_700_000_000_000 };
  const store = createCommentsStore({ backend: async () => backend, now: () => clock.t });
  const bind = (root: string, source: DiffSource) => {
    store.getState().bindRepo(root);
    store.getState().bindSource(root, reviewIdentity(root, source));
  };
  /** Answers the oldest unanswered delivery. */
  const answer = async (value: number | Error) => {
    await flush();
    const next = pushes.find((p) => !("done" in p));
    if (!next) throw new Error("no delivery waiting");
    Object.assign(next, { done: true });
    if (value instanceof Error) next.answer.reject(value.message);
    else next.answer.resolve(value);
    await flush();
  };
  return { store, pushes, lists, ack, clock, bind, answer, s: () => store.getState() };
}

const comment = (body: string, file = "a.ts", kind: CommentInput["kind"] = "comment"): CommentInput => ({
  file,
  hunk: "@@ -1,2 +1,3 @@",
  selection: null,
  kind,
  body,
});

const inbox = (messageId: string, createdAt: number, reply: Partial<InboxMessage> = {}): InboxMessage => ({
  messageId,
  file: "a.ts",
  hunk: null,
  selection: "x",
  body: `body of ${messageId}`,
  replyStatus: null,
  replyDetail: null,
  createdAt,
  updatedAt: createdAt + 60,
  ...reply,
});

const counterOf = (id: string) => Number(id.split("-")[2]);

describe("comments store: making entries", () => {
  it("makes ids and message ids from one page-wide counter, and orders same-millisecond comments", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const first = h.s().addComment(comment("one"));
    const second = h.s().addComment(comment("two"));
    expect(first).toMatch(new RegExp(`^c-${h.clock.t.toString(36)}-\\d+$`));
    expect(counterOf(second)).toBe(counterOf(first) + 1);
    const [a, b] = h.s().comments;
    expect(a).toMatchObject({ messageId: null, sent: false, ack: null, ackDetail: null, ackAt: null, createdAt: h.clock.t + counterOf(first) });
    expect(b.createdAt).toBeGreaterThan(a.createdAt);

    const sending = h.s().sendComment(first);
    await flush();
    expect(h.pushes[0].feedback.messageId).toBe(`m-${h.clock.t.toString(36)}-${counterOf(second) + 1}`);
    // A comment made from another store of the page still draws from the same counter.
    const elsewhere = harness();
    elsewhere.bind(ROOT, WT);
    expect(counterOf(elsewhere.s().addComment(comment("three")))).toBe(counterOf(second) + 2);
    await h.answer(1);
    await sending;
  });

  it("a note is saved without a call, a comment is delivered and waited for", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    await h.s().submitComment(comment("private", "a.ts", "note"));
    expect(h.pushes).toHaveLength(0);
    let done = false;
    const submitting = h
      .s()
      .submitComment(comment("for the agent"))
      .then((id) => ((done = true), id));
    await flush();
    expect(done).toBe(false);
    expect(h.pushes[0].feedback).toEqual({
      messageId: expect.stringMatching(/^m-/),
      repo: ROOT,
      file: "a.ts",
      hunk: "@@ -1,2 +1,3 @@",
      selection: null,
      verdict: "comment",
      body: "for the agent",
    });
    await h.answer(2);
    const id = await submitting;
    expect(h.s().comments.find((c) => c.id === id)).toMatchObject({ sent: true, messageId: h.pushes[0].feedback.messageId });
    expect(commentCounts(h.s().comments)).toEqual({ queued: 0, sent: 1, total: 2 });
  });

  it("removes an entry from the bound list", () => {
    const h = harness();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x", "a.ts", "note"));
    h.s().addComment(comment("y"));
    h.s().removeComment(id);
    expect(h.s().comments.map((c) => c.body)).toEqual(["y"]);
  });
});

describe("comments store: delivery", () => {
  it.each([
    ["no repository is bound", (h: ReturnType<typeof harness>) => (h.s().bindRepo(null), h.s().comments[0]?.id ?? "c-none")],
    ["the id is unknown", () => "c-unknown"],
    ["the entry is a note", (h: ReturnType<typeof harness>) => h.s().addComment(comment("n", "a.ts", "note"))],
  ])("sends nothing when %s", async (_name, pick) => {
    const h = harness();
    h.bind(ROOT, WT);
    await h.s().sendComment(pick(h));
    await flush();
    expect(h.pushes).toHaveLength(0);
  });

  it("a comment cannot be deleted while its delivery is under way; once answered 0 it can", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x"));
    const sending = h.s().sendComment(id);
    await flush();
    expect([...h.s().delivering]).toEqual([id]);
    h.s().removeComment(id);
    expect(h.s().comments.map((c) => c.id)).toEqual([id]);
    await h.answer(0);
    await sending;
    expect(h.s().delivering.size).toBe(0);
    h.s().removeComment(id);
    expect(h.s().comments).toEqual([]);
  });

  it("two deliveries of one comment started together make one call, and a sent one is not sent again", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x"));
    const both = Promise.all([h.s().sendComment(id), h.s().sendComment(id)]);
    await flush();
    expect(h.pushes).toHaveLength(1);
    await h.answer(1);
    await both;
    await h.s().sendComment(id);
    await flush();
    expect(h.pushes).toHaveLength(1);
  });

  it("an answer of 0 raises the banner, keeps the comment queued under its message id, and any later success lowers it", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const first = h.s().addComment(comment("one"));
    const second = h.s().addComment(comment("two"));
    const attempt = h.s().sendComment(first);
    await h.answer(0);
    await attempt;
    const entry = h.s().comments.find((c) => c.id === first)!;
    expect(h.s().agentOffline).toBe(true);
    expect(entry.sent).toBe(false);
    expect(entry.messageId).toBe(h.pushes[0].feedback.messageId);

    // The retry offers the same message id, so the inbox cannot hold it twice.
    const retry = h.s().sendComment(first);
    await h.answer(0);
    await retry;
    expect(h.pushes[1].feedback.messageId).toBe(h.pushes[0].feedback.messageId);

    const other = h.s().sendComment(second);
    await h.answer(1);
    await other;
    expect(h.s().agentOffline).toBe(false);
    expect(h.s().comments.find((c) => c.id === first)!.sent).toBe(false);
    expect(h.s().comments.find((c) => c.id === second)!.sent).toBe(true);
  });

  it("a failed call leaves the comment queued and the banner as it was, and it can be sent again", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x"));
    const zero = h.s().sendComment(id);
    await h.answer(0);
    await zero;
    const failing = h.s().sendComment(id);
    await h.answer(new Error("bridge gone"));
    await failing;
    expect(h.s().agentOffline).toBe(true);
    expect(h.s().comments[0].sent).toBe(false);
    const again = h.s().sendComment(id);
    await h.answer(1);
    await again;
    expect(h.s().comments[0].sent).toBe(true);
    expect(h.pushes).toHaveLength(3);
  });

  it("sendFile delivers that file's queued comments one after another, in creation order", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    h.s().addComment(comment("a1"));
    h.s().addComment(comment("b1", "b.ts"));
    h.s().addComment(comment("a-note", "a.ts", "note"));
    h.s().addComment(comment("a2"));
    const sending = h.s().sendFile("a.ts");
    await flush();
    expect(h.pushes.map((p) => p.feedback.body)).toEqual(["a1"]);
    await h.answer(1);
    expect(h.pushes.map((p) => p.feedback.body)).toEqual(["a1", "a2"]);
    await h.answer(1);
    await sending;
    expect(
      h
        .s()
        .comments.filter((c) => c.sent)
        .map((c) => c.body),
    ).toEqual(["a1", "a2"]);
  });

  it("a delivery that finishes after the reader switched sources is recorded in its own review", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x"));
    const sending = h.s().sendComment(id);
    await flush();
    h.s().bindSource(ROOT, reviewIdentity(ROOT, COMMIT));
    await h.answer(0);
    await sending;
    expect(h.s().agentOffline).toBe(false);

    const retry = (h.s().bindSource(ROOT, reviewIdentity(ROOT, WT)), h.s().sendComment(id));
    await flush();
    h.s().bindSource(ROOT, reviewIdentity(ROOT, COMMIT));
    await h.answer(1);
    await retry;
    h.s().bindSource(ROOT, reviewIdentity(ROOT, WT));
    expect(h.s().comments[0]).toMatchObject({ id, sent: true, messageId: h.pushes[0].feedback.messageId });
    // Sent, so the reader's next attempt makes no second call.
    await h.s().sendComment(id);
    expect(h.pushes).toHaveLength(2);
  });

  it("a delivery that finishes after a repository switch has nowhere to land and changes nothing", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x"));
    const sending = h.s().sendComment(id);
    await flush();
    h.bind(OTHER, WT);
    await h.answer(0);
    await sending;
    expect(h.s()).toMatchObject({ repo: OTHER, comments: [], agentOffline: false });
  });
});

describe("comments store: binding and reloading", () => {
  it("keeps each source's list, drops the previous repository's on a switch, and ignores a repeated bind", () => {
    const h = harness();
    h.bind(OTHER, WT);
    h.s().addComment(comment("other repo"));
    h.bind(ROOT, WT);
    h.s().addComment(comment("working tree"));
    h.s().bindSource(ROOT, reviewIdentity(ROOT, COMMIT));
    expect(h.s().comments).toEqual([]);
    h.s().addComment(comment("commit"));
    h.s().bindSource(ROOT, reviewIdentity(ROOT, WT));
    expect(h.s().comments.map((c) => c.body)).toEqual(["working tree"]);

    h.s().bindRepo(ROOT);
    h.s().bindSource(ROOT, reviewIdentity(ROOT, WT));
    expect(h.s().comments.map((c) => c.body)).toEqual(["working tree"]);

    h.bind(OTHER, WT);
    // Switching repositories dropped ROOT's entries; OTHER's were dropped when ROOT was bound.
    expect(h.s().comments).toEqual([]);
    h.bind(ROOT, COMMIT);
    expect(h.s().comments).toEqual([]);
    h.s().bindSource(null, null);
    expect(h.s()).toMatchObject({ repo: null, identity: null, comments: [] });
  });

  it("turns inbox messages into sent comments, merged by creation time", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    h.clock.t = 1_700_000_100_000;
    h.s().addComment(comment("local"));
    const loading = h.s().rehydrate(ROOT, WT);
    await flush();
    expect(h.lists[0]).toMatchObject({ repo: ROOT, source: WT });
    h.lists[0].answer.resolve([
      inbox("m-late", 1_700_000_200, { replyStatus: "completed", replyDetail: "Done **it**" }),
      inbox("m-early", 1_700_000_000, { hunk: "@@ -3 +3 @@" }),
    ]);
    await loading;
    const list = h.s().comments;
    expect(list.map((c) => c.messageId ?? c.body)).toEqual(["m-early", "local", "m-late"]);
    expect(list[0]).toMatchObject({
      kind: "comment",
      sent: true,
      file: "a.ts",
      hunk: "@@ -3 +3 @@",
      selection: "x",
      ack: null,
      ackAt: null,
      createdAt: 1_700_000_000_000,
    });
    expect(list[2]).toMatchObject({ ack: "completed", ackDetail: "Done **it**", ackAt: 1_700_000_260_000, body: "body of m-late" });
    expect(list[2].id).toMatch(/^c-/);

    // The same messages again add nothing; the list survives a round trip through the cache.
    const again = h.s().rehydrate(ROOT, WT);
    await flush();
    h.lists[1].answer.resolve([inbox("m-late", 1_700_000_200), inbox("m-early", 1_700_000_000)]);
    await again;
    expect(h.s().comments).toBe(list);
    h.s().bindSource(ROOT, reviewIdentity(ROOT, COMMIT));
    h.s().bindSource(ROOT, reviewIdentity(ROOT, WT));
    expect(h.s().comments).toEqual(list);
  });

  it("a comment answered 0 but stored by the inbox is not doubled by a reload", async () => {
    const h = harness();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x"));
    const sending = h.s().sendComment(id);
    await h.answer(0);
    await sending;
    const loading = h.s().rehydrate(ROOT, WT);
    await flush();
    h.lists[0].answer.resolve([inbox(h.pushes[0].feedback.messageId, 1_700_000_000)]);
    await loading;
    expect(h.s().comments).toHaveLength(1);
  });

  it.each([
    ["the call fails", (h: ReturnType<typeof harness>) => h.lists[0].answer.reject("inbox locked")],
    ["the answer is empty", (h: ReturnType<typeof harness>) => h.lists[0].answer.resolve([])],
    [
      "the reader moved to another source meanwhile",
      (h: ReturnType<typeof harness>) => (h.s().bindSource(ROOT, reviewIdentity(ROOT, COMMIT)), h.lists[0].answer.resolve([inbox("m-1", 1)])),
    ],
    ["the reader moved to another repository meanwhile", (h: ReturnType<typeof harness>) => (h.bind(OTHER, WT), h.lists[0].answer.resolve([inbox("m-1", 1)]))],
  ])("a reload adds nothing when %s", async (_name, settle) => {
    const h = harness();
    h.bind(ROOT, WT);
    const loading = h.s().rehydrate(ROOT, WT);
    await flush();
    settle(h);
    await loading;
    expect(h.s().comments).toEqual([]);
    h.bind(ROOT, WT);
    expect(h.s().comments).toEqual([]);
  });

  it("asks nothing without a root or a source", async () => {
    const h = harness();
    await h.s().rehydrate(null, WT);
    await h.s().rehydrate(ROOT, null);
    expect(h.lists).toHaveLength(0);
  });
});

describe("comments store: acknowledgements", () => {
  it("subscribes once, and again after a failed subscription", async () => {
    const h = harness();
    h.ack.failNext = true;
    await h.s().ensureAckSubscription();
    expect(h.ack.listener).toBeNull();
    await h.s().ensureAckSubscription();
    await h.s().ensureAckSubscription();
    expect(h.ack.subscribes).toBe(2);
    expect(h.ack.listener).not.toBeNull();
  });

  it("lands in the bound list and in the cached list of another source; a later one replaces it", async () => {
    const h = harness();
    await h.s().ensureAckSubscription();
    h.bind(ROOT, WT);
    const id = h.s().addComment(comment("x"));
    const sending = h.s().sendComment(id);
    await h.answer(1);
    await sending;
    const messageId = h.pushes[0].feedback.messageId;

    h.clock.t += 1000;
    h.ack.listener!({ messageId, status: "received", sessionId: "s-1" });
    expect(h.s().comments[0]).toMatchObject({ ack: "received", ackDetail: null, ackAt: h.clock.t });

    h.s().bindSource(ROOT, reviewIdentity(ROOT, COMMIT));
    h.clock.t += 1000;
    h.ack.listener!({ messageId, status: "completed", detail: "Applied the change." });
    h.ack.listener!({ messageId: "m-unknown", status: "error" });
    h.s().receiveAck(messageId, null, "no status");
    h.s().bindSource(ROOT, reviewIdentity(ROOT, WT));
    expect(h.s().comments[0]).toMatchObject({ ack: "completed", ackDetail: "Applied the change.", ackAt: h.clock.t });
  });
});
