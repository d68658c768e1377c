// The settings screen in Chromium against the fake back end: themes, the
// Neovim import and every answer of the fake updater.
import { after, before, describe, it } from "node:test";
import { settingsJourneys, updateJourney } from "../journeys/settings.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

const skip = chromiumMissing() ?? false;

describe("settings in Chromium", { skip }, () => {
  const fixture = {
    nvim: {
      version: "NVIM v0.10.3",
      schemes: ["default", "everforest", "habamax", "kanagawa", "kanagawa-dragon", "rose-pine", "tokyonight"],
      pick: "everforest",
    },
  };
  let review;
  before(async () => {
    review = await openFakeReview();
  });
  after(() => review?.close());

  for (const [title, journey] of settingsJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});

// The fake's `update` parameter: none, "err", "1" and a version of its own.
const updates = [
  [null, { line: "You’re on the latest version (v0.14.0).", button: "Check for updates" }],
  ["err", { line: "Couldn’t reach the update server. Check your connection and try again.", button: "Check for updates" }],
  ["1", { line: "v9.9.9 is available.", button: "Download update", download: { progress: true, line: "v9.9.9 is ready.", button: "Restart to update" } }],
  ["v1.2.3", { line: "v1.2.3 is available.", button: "Download update", download: { progress: true, line: "v1.2.3 is ready.", button: "Restart to update" } }],
];

describe("updates in Chromium", { skip }, () => {
  for (const [update, want] of updates) {
    it(`update=${update ?? "(none)"}: ${want.download?.line ?? want.line}`, async () => {
      const review = await openFakeReview({ update });
      try {
        await updateJourney(review.app, want);
        if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
      } finally {
        await review.close();
      }
    });
  }
});
