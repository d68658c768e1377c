// The diff journeys in Chromium against the fake back end's change set.
import { after, before, describe, it } from "node:test";
import { diffJourneys } from "../journeys/diff.mjs";
import { ensureBuilt } from "./support/build.mjs";
import { chromiumMissing, launchBrowser, pageApp } from "./support/chromium.mjs";
import { serveDirectory } from "./support/serve.mjs";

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
  let server;
  let browser;
  let page;
  const errors = [];
  let app;

  before(async () => {
    server = await serveDirectory(ensureBuilt());
    browser = await launchBrowser();
    page = await browser.context.newPage();
    app = pageApp(page);
    page.on("pageerror", (err) => errors.push(err.message));
    // No agent owns the review, as in the real window: comments stay queued.
    await page.addInitScript(() => {
      localStorage.clear();
      window.__TAVRO_FAKE__ = { listeners: 0 };
    });
    await page.goto(server.url);
    await page.getByRole("button", { name: /^tavro/ }).click();
    await page.locator('[data-testid="file-tree"] [data-path]').first().waitFor();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const [name, journey] of diffJourneys) {
    it(name, async () => {
      await journey(app, fixture);
      if (errors.length) throw new Error(`page errors: ${errors.join("; ")}`);
    });
  }
});
