// The range pickers in Chromium against the fake back end answering 20
// branches and 1,000 tags.
import { after, before, describe, it } from "node:test";
import { manyRefs, refPickerJourneys } from "../journeys/refPickers.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

const refs = manyRefs();
const fixture = { order: [...refs.branches, ...refs.tags] };

describe("ref pickers of many refs in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ instant: true, refs });
  });
  after(() => review?.close());

  for (const [title, journey] of refPickerJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
