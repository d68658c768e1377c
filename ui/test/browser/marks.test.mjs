// Viewed marks, comments and the agent's answers in Chromium against the fake
// back end: once with an agent that owns the review, once without one.
import { after, before, describe, it } from "node:test";
import { markJourneys, replyJourneys } from "../journeys/marks.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

const REPLY =
  "**Fixed** the empty case in `sumAll`.\n\n- added a guard\n- added a test\n\nSee [the docs](https://example.com/docs) ![chart](https://example.com/chart.png)";
const reply = { strong: "Fixed", code: "sumAll", items: ["added a guard", "added a test"], linkText: "the docs" };

const runs = [
  ["with an agent owner", { completeEvery: true, replyDetail: REPLY }, [...markJourneys, ...replyJourneys]],
  ["without an agent owner", { listeners: 0 }, markJourneys],
];

for (const [name, fake, journeys] of runs) {
  describe(`review marks in Chromium ${name}`, { skip: chromiumMissing() ?? false }, () => {
    const fixture = { modified: { path: "src/stores/repoStore.ts" }, offline: fake.listeners === 0, reply, repos: { same: "tavro", other: "ml-pipeline" } };
    let review;
    before(async () => {
      review = await openFakeReview(fake);
    });
    after(() => review?.close());

    for (const [title, journey] of journeys) {
      it(title, async () => {
        await journey(review.app, fixture);
        if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
      });
    }
  });
}
