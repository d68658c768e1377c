// The speed table's own rows in headless Chromium, the built page answered
// by tavro-cmd through a bridge of the shell's shape.
//   node bench/table-chromium.mjs BUILD_DIR
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ensureBuilt } from "../test/browser/support/build.mjs";
import { chromiumMissing, launchBrowser } from "../test/browser/support/chromium.mjs";
import { serveDirectory } from "../test/browser/support/serve.mjs";
import { openBridgedPage, startCmdBridge } from "./cmd-bridge.mjs";
import { benchRepos } from "./diff-repos.mjs";
import { manyRefsRepo, smallChangeRepo } from "./table-repos.mjs";
import { runTable } from "./table-run.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: table-chromium.mjs BUILD_DIR");
const missing = chromiumMissing();
if (missing) {
  console.error(missing);
  process.exit(1);
}
const repos = { small: await smallChangeRepo(buildDir), history: (await benchRepos(buildDir)).history, refs: await manyRefsRepo(buildDir) };
const home = mkdtempSync(join(tmpdir(), "tavro-bench-table-"));
const bridge = startCmdBridge(join(buildDir, "bin", "tavro-cmd"), {
  HOME: home,
  XDG_DATA_HOME: join(home, "data"),
  XDG_CONFIG_HOME: join(home, "config"),
  TAVRO_SOCKET_PATH: join(home, "tavro.sock"),
});
const server = await serveDirectory(ensureBuilt());
const browser = await launchBrowser();
try {
  await runTable({
    engine: "chromium",
    repos,
    watches: false,
    async start(repo) {
      const appData = join(home, "data", "dev.tavro.app");
      mkdirSync(appData, { recursive: true });
      writeFileSync(join(appData, "recent-repos.json"), JSON.stringify([repo], null, 2));
      const { page, app } = await openBridgedPage(browser, server.url, bridge);
      return { app, close: () => page.close() };
    },
  });
} finally {
  await browser.close();
  await server.close();
  await bridge.close();
  rmSync(home, { recursive: true, force: true });
}
