import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { DiffSource, InboxMessage } from "../backend/types";
import { installStorage, removeStorage } from "../testing/memoryStorage";
import { handAnsweredReviewBackend } from "../testing/reviewBackend";
import { createCommentsStore, type LocalComment } from "./commentsStore";
import { createDiffStore } from "./diffStore";
import { createReviewActions } from "./reviewActions";
import { createReviewedStore } from "./reviewedStore";

const ROOT = "/r";
const WT: DiffSource = { kind: "workingTree" };
const COMMIT: DiffSource = { kind: "commit", rev: "abc" };
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => void installStorage());
afterEach(() => removeStorage());

/** Real stores over a back end the test answers by hand. */
function setup() {
  const { backend, pushes, lists, ack } = handAnsweredReviewBackend();
  const stores = {
    diff: createDiffStore({ backend: async () => backend }),
    reviewed: createReviewedStore(),
    comments: createCommentsStore({ backend: async () => backend }),
  };
  const actions = createReviewActions(stores);
  /** Follows a source, the inbox answering with `inbox`. */
  const follow = async (root: string, source: DiffSource, inbox: InboxMessage[] = []) => {
    const done = actions.followSource(root, source);
    await flush();
    lists[lists.length - 1].answer.resolve(inbox);
    await done;
  };
  return { stores, actions, follow, pushes, lists, ack };
}

describe("review actions", () => {
  it("toggles viewed marks in the review on screen, answering whether the file is now viewed", () => {
    const { stores, actions } = setup();
    expect(actions.toggleViewed("a.ts")).toBe(false);
    expect(stores.reviewed.getState().byIdentity).toEqual({});

    stores.diff.setState({ root: ROOT, source: WT });
    expect(actions.toggleViewed("a.ts")).toBe(true);
    stores.diff.setState({ source: COMMIT });
    expect(actions.toggleViewed("b.ts")).toBe(true);
    expect(actions.toggleViewed("b.ts")).toBe(false);
    expect(stores.reviewed.getState().byIdentity).toEqual({ "/r#working": ["a.ts"], "/r#commit:abc": [] });
  });

  it("binds comments to the repository and source, reloading each source's delivered ones", async () => {
    const { stores, actions, follow, lists, ack } = setup();
    const c = () => stores.comments.getState();
    const delivered: InboxMessage = {
      messageId: "m-1",
      file: "a.ts",
      hunk: "@@ -1 +1 @@",
      selection: null,
      body: "from the inbox",
      replyStatus: "completed",
      replyDetail: "ok",
      createdAt: 10,
      updatedAt: 20,
    };

    await actions.followRepo(ROOT);
    await follow(ROOT, WT);
    c().addComment({ file: "a.ts", hunk: "@@ -1 +1 @@", selection: null, kind: "note", body: "mine" });
    await follow(ROOT, COMMIT, [delivered]);
    expect(c().comments.map((x) => [x.body, x.ack])).toEqual([["from the inbox", "completed"]]);
    await follow(ROOT, WT);
    expect(c().comments.map((x) => x.body)).toEqual(["mine"]);

    await actions.followRepo(ROOT);
    await actions.followRepo("/other");
    await follow("/other", WT);
    expect(c().comments).toEqual([]);
    expect(lists.map((l) => [l.repo, l.source])).toEqual([
      [ROOT, WT],
      [ROOT, COMMIT],
      [ROOT, WT],
      ["/other", WT],
    ]);
    expect(ack.subscribes).toBe(1);
  });

  it("starts every queued delivery at once, leaving notes and sent comments alone", async () => {
    const { stores, actions, follow, pushes } = setup();
    await actions.followRepo(ROOT);
    await follow(ROOT, WT);
    const add = (body: string, kind: LocalComment["kind"] = "comment") =>
      stores.comments.getState().addComment({ file: "a.ts", hunk: null, selection: null, kind, body });
    add("sent");
    void stores.comments.getState().sendComment(stores.comments.getState().comments[0].id);
    await flush();
    pushes[0].answer.resolve(1);
    await flush();
    add("one");
    add("note", "note");
    add("two");

    const all = actions.sendAll();
    await flush();
    expect(pushes.map((p) => p.feedback.body)).toEqual(["sent", "one", "two"]);
    pushes[1].answer.resolve(1);
    pushes[2].answer.resolve(1);
    await all;
    expect(stores.comments.getState().comments.map((x) => [x.body, x.sent])).toEqual([
      ["sent", true],
      ["one", true],
      ["note", false],
      ["two", true],
    ]);
  });
});
