// The review screen's keys and panes in Chromium against the fake back end,
// whose working tree changes and whose calls fail when the journey says so.
import { after, before, describe, it } from "node:test";
import { waitFor } from "../journeys/diff.mjs";
import { failureJourneys, paletteJourney, paneJourneys } from "../journeys/panes.mjs";
import { chromiumMissing } from "./support/chromium.mjs";
import { openFakePage, openFakeReview } from "./support/fakeReview.mjs";

const skip = chromiumMissing() ?? false;

describe("review keys and panes in Chromium", { skip }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ manualChanges: true });
  });
  after(() => review?.close());

  const fixture = {
    working: { path: "src/stores/repoStore.ts" },
    range: { path: "src/main.ts", query: "render" },
    revert: {
      path: "src/review/inbox.rs",
      undo: async () => {
        await waitFor(review.app, "the fake tree watched", () => typeof window.__tavroFakeRevert === "function");
        await review.app.run(() => window.__tavroFakeRevert("src/review/inbox.rs"));
      },
    },
  };

  for (const [title, journey] of paneJourneys) {
    it(title, async () => {
      await journey(review.app, fixture);
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    });
  }
});

describe("the palette over a long change in Chromium", { skip }, () => {
  let review;
  before(async () => {
    review = await openFakeReview({ extraFiles: 60 });
  });
  after(() => review?.close());

  const [title, journey] = paletteJourney;
  it(title, async () => {
    await journey(review.app, { palette: { order: null } });
    if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
  });
});

describe("review failures in Chromium", { skip }, () => {
  const cause = "inotify watch limit reached";

  it("a watch that cannot start says why, and the clean tree promises no live updates", async () => {
    const page = await openFakePage({ failures: { watch: cause } });
    try {
      await page.page.getByRole("option", { name: /^api-gateway/ }).click();
      await failureJourneys.watchFails(page.app, cause);
      if (page.errors.length) throw new Error(`page errors: ${page.errors.join("; ")}`);
    } finally {
      await page.close();
    }
  });

  it("a failed commit page, refs or base detection shows under its list, and Retry asks again", async () => {
    const review = await openFakeReview({ commits: 120, failures: { listRefs: "object not found", detectBaseBranch: "object not found" } });
    try {
      await failureJourneys.refsAndBaseFail(review.app, "object not found");
      await failureJourneys.commitPageFails(review.app, "revwalk: object not found");
      if (review.errors.length) throw new Error(`page errors: ${review.errors.join("; ")}`);
    } finally {
      await review.close();
    }
  });

  it("a pane that cannot be drawn says so and the rest keeps working", async () => {
    const broken = {
      messageId: "m-1",
      file: "src/main.ts",
      hunk: { header: "@@ -1 +1 @@" },
      selection: null,
      body: "Look",
      replyStatus: null,
      replyDetail: null,
      createdAt: 1,
      updatedAt: 1,
    };
    const review = await openFakeReview({ malformedFile: "src/broken.ts", inbox: [broken] });
    try {
      await failureJourneys.drawingFails(review.app, { broken: "src/broken.ts", working: "src/stores/repoStore.ts" });
    } finally {
      await review.close();
    }
  });
});
