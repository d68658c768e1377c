// The fake back end's working tree changing while the reader reads, searches and writes, in Chromium.
import { after, before, describe, it } from "node:test";
import { waitFor } from "../journeys/diff.mjs";
import { reloadJourneys } from "../journeys/reload.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakeReview } from "./support/fakeReview.mjs";

describe("reloads under the reader in Chromium", { skip: chromiumMissing() ?? false }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ manualChanges: true, listeners: 0 });
  });
  after(() => review?.close());

  const PATH = "src/stores/repoStore.ts";
  const fake = async (name, ...args) => {
    await waitFor(review.app, "the fake tree watched", (n) => typeof window[n] === "function", name);
    await review.app.run((n, a) => window[n](...a), name, args);
  };
  const fixture = {
    file: { path: PATH },
    // The fake's edit adds a line at the end of the file's first hunk.
    insertAbove: () => fake("__tavroFakeChange"),
    remove: () => fake("__tavroFakeRevert", PATH),
    restore: () => fake("__tavroFakeRestore", PATH),
    renamedTo: "src/stores/repoState.ts",
    rename: (to) => fake("__tavroFakeRename", PATH, to),
    // The file is short: a short window makes it scroll.
    setup: () => review.app.resize(1440, 300),
    teardown: () => review.app.resize(1440, 900),
  };

  for (const [title, journey] of reloadJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});
