// The review's layers and focus in Chromium against the fake back end.
import { after, before, describe, it } from "node:test";
import { layerJourneys } from "../journeys/layers.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

describe("layers and focus in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ manualChanges: true });
  });
  after(() => review?.close());

  const fixture = () => ({
    file: { path: "src/stores/repoStore.ts" },
    other: { path: "src/review/inbox.rs" },
    query: "loading",
    reopen: () => review.page.getByRole("option", { name: /^tavro/ }).click(),
  });

  for (const [title, journey] of layerJourneys) {
    it(title, async () => {
      await journey(review.app, fixture());
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
