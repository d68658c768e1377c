// The diff journeys in Chromium against the fake back end's change set.
import { after, before, describe, it } from "node:test";
import { diffJourneys } from "../journeys/diff.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

// The fake back end's files (src/backend/mockData.ts).
const fixture = {
  modified: { path: "src/stores/repoStore.ts", hunks: 2 },
  added: "src/review/inbox.rs",
  deleted: "src/legacy/poller.py",
  image: { path: "docs/screenshot.png", name: "screenshot.png" },
  binary: { path: "assets/fonts/Inter.woff2" },
  renamed: { path: "src/util/strings.ts", oldPath: "src/lib/strings.ts" },
  lockfile: { path: "ui/package-lock.json", lines: 5048 },
};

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
