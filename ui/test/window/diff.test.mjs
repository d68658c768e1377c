// The diff journeys in the real window (tavro_app --automation under Xvfb,
// driven by WebKitWebDriver) against a repository this test makes with git.
//   TAVRO_BUILD_DIR=build/release node --test ui/test/window/diff.test.mjs
import { spawnSync } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { diffJourneys } from "../journeys/diff.mjs";
import { changeRepo, LOCK_LINES } from "./changeRepo.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../../..");
const app = process.env.TAVRO_APP ?? path.join(process.env.TAVRO_BUILD_DIR ?? path.join(root, "build/release"), "bin/tavro_app");
const missingTool = ["Xvfb", "WebKitWebDriver"].find((tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0);
const skip = !existsSync(app) ? `${app} is not built` : missingTool ? `${missingTool} is missing` : false;

const fixture = {
  modified: { path: "src/stores/repoStore.ts", hunks: 2 },
  added: "src/review/inbox.rs",
  deleted: "src/legacy/poller.py",
  image: { path: "docs/screenshot.png", name: "screenshot.png" },
  binary: { path: "assets/fonts/Inter.woff2" },
  renamed: { path: "src/util/strings.ts", oldPath: "src/lib/strings.ts" },
  lockfile: { path: "ui/package-lock.json", lines: LOCK_LINES },
};

// WebDriver's names for the keys the journeys press.
const keyValues = { Escape: "\uE00C", Enter: "\uE007", ArrowDown: "\uE015", ArrowUp: "\uE013" };

describe("diff journeys in the real window", { skip }, () => {
  let repo;
  let session;
  let driver;
  before(async () => {
    const { launchApp } = await import(path.join(root, "app/shell/window_test/webdriver.mjs"));
    repo = changeRepo();
    session = await launchApp({ app, env: { TAVRO_TEST_DIALOG_OPEN: repo } });
    driver = session.driver;
    await driver.waitFor(() => driver.execute("return !!document.querySelector('main button')"), "the home screen");
    await driver.execute("[...document.querySelectorAll('main button')].find((b) => b.textContent.includes('Open repository')).click()");
    await driver.waitFor(() => driver.execute("return !!document.querySelector('[data-testid=\"file-tree\"] [data-path]')"), "the change's files");
  });
  after(async () => {
    await session?.close();
    if (repo) rmSync(repo, { recursive: true, force: true });
  });

  const engine = {
    run: (fn, ...args) => driver.execute(`return (${fn}).apply(null, arguments)`, args),
    click: async (selector) => {
      const found = await driver.cmd("POST", "/element", { using: "css selector", value: selector });
      await driver.cmd("POST", `/element/${Object.values(found)[0]}/click`, {});
    },
    press: async (...keys) => {
      for (const key of keys) {
        const value = keyValues[key] ?? key;
        await driver.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }] });
      }
    },
  };

  for (const [name, journey] of diffJourneys) {
    it(name, () => journey(engine, fixture));
  }
});

