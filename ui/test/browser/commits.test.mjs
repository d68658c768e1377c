// The commit list's pages in Chromium against the fake back end serving 120 commits.
import { after, before, describe, it } from "node:test";
import { commitJourneys } from "../journeys/commits.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

const TOTAL = 120;

describe("commit list in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ instant: true, commits: TOTAL });
  });
  after(() => review?.close());

  for (const [title, journey] of commitJourneys) {
    it(title, async () => {
      await journey(review.app, { total: TOTAL, oldest: null });
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
