// The command palette and the shortcuts dialog in Chromium against the fake back end.
import { after, before, describe, it } from "node:test";
import { expectShortcuts, paletteJourneys } from "../journeys/palette.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

describe("command palette in Chromium", { skip: chromiumMissing() ?? false }, () => {
  const fixture = { file: { path: "src/stores/repoStore.ts" }, other: { path: "src/legacy/poller.py" } };
  let review;
  before(async () => {
    review = await openFakeReview();
  });
  after(() => review?.close());

  for (const [title, journey] of paletteJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});

describe("shortcuts dialog in Chromium with vim motions off", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({}, { "tavro:settings:v1": JSON.stringify({ onboardingComplete: true, vimMotions: false }) });
  });
  after(() => review?.close());

  it('"?" opens the plain table', async () => {
    await expectShortcuts(review.app, false);
    if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
  });
});
