// A comment being written while the fake back end's working tree changes, in Chromium.
import { after, before, describe, it } from "node:test";
import { composerJourneys } from "../journeys/composer.mjs";
import { waitFor } from "../journeys/diff.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

describe("the comment composer in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ manualChanges: true, listeners: 0 });
  });
  after(() => review?.close());

  const fixture = {
    file: { path: "src/stores/repoStore.ts" },
    other: "src/review/inbox.rs",
    changeText: "simulated edit 1",
    // The fake's edit adds lines at the end of the file's first hunk.
    change: async () => {
      await waitFor(review.app, "the fake tree watched", () => typeof window.__tavroFakeChange === "function");
      await review.app.run(() => window.__tavroFakeChange());
    },
  };

  for (const [title, journey] of composerJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
