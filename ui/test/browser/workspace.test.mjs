// The review workspace in Chromium against the fake back end, whose working
// tree changes when the journey says so.
import { after, before, describe, it } from "node:test";
import { waitFor } from "../journeys/diff.mjs";
import { workspaceJourneys } from "../journeys/workspace.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

describe("review workspace in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ manualChanges: true });
  });
  after(() => review?.close());

  const fixture = {
    search: { path: "src/stores/repoStore.ts", query: "loading", count: 5 },
    clean: { name: "api-gateway" },
    live: {
      path: "src/stores/repoStore.ts",
      text: "simulated edit 2",
      change: async () => {
        await waitFor(review.app, "the fake tree watched", () => typeof window.__tavroFakeChange === "function");
        await review.app.run(() => window.__tavroFakeChange());
      },
    },
  };

  for (const [title, journey] of workspaceJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
