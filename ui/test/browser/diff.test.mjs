// The diff journeys in Chromium against the fake back end's change set.
import { after, before, describe, it } from "node:test";
import { diffFixture, diffJourneys } from "../journeys/diff.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

// The fake back end's files (src/backend/mockData.ts).
const fixture = diffFixture(5048);

describe("diff journeys in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  // No agent owns the review, as in the real window: comments stay queued.
  before(async () => {
    review = await openFakeReview({ listeners: 0 });
  });
  after(() => review?.close());

  for (const [name, journey] of diffJourneys) {
    it(name, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
