import { createMockBackend } from "../backend/mockIpc";
import type { Backend, DiffSource, InboxMessage, ReplyAck, ReviewFeedback } from "../backend/types";
import { deferred, type Deferred } from "./deferred";

/** A fake back end whose deliveries and inbox answers the test releases by hand. */
export function handAnsweredReviewBackend() {
  const pushes: Array<{ feedback: ReviewFeedback; answer: Deferred<number> }> = [];
  const lists: Array<{ repo: string; source: DiffSource; answer: Deferred<InboxMessage[]> }> = [];
  const ack: { listener: ((a: ReplyAck) => void) | null; subscribes: number; failNext: boolean } = { listener: null, subscribes: 0, failNext: false };
  const backend: Backend = {
    ...createMockBackend({ instant: true }),
    pushReviewFeedback(feedback) {
      const answer = deferred<number>();
      pushes.push({ feedback, answer });
      return answer.promise;
    },
    listReviewComments(repo, source) {
      const answer = deferred<InboxMessage[]>();
      lists.push({ repo, source, answer });
      return answer.promise;
    },
    async onReplyAck(listener) {
      ack.subscribes++;
      if (ack.failNext) {
        ack.failNext = false;
        throw "event bridge down";
      }
      ack.listener = listener;
      return () => {};
    },
  };
  return { backend, pushes, lists, ack };
}
