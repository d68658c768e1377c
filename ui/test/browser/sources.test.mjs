// The header's source switch and the pickers in Chromium against the fake back end.
import { after, before, describe, it } from "node:test";
import { sourceJourneys } from "../journeys/sources.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

// The fake answers every commit and range with the same three-file change,
// and detects origin/main as every repository's base.
const COMMIT_FILES = ["src/main.ts", "README.md", "src/old.css"];
const fixture = {
  repo: "tavro",
  commit: { files: COMMIT_FILES },
  range: { base: "main", head: "v0.13.2", summary: "3 files +3 \u22124" },
  branch: { base: "main", detected: true },
};

describe("sources in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ instant: true });
  });
  after(() => review?.close());

  for (const [title, journey] of sourceJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
