// The speed table's own rows in the real window (tavro_app --automation under
// Xvfb), each run in a fresh window whose recent list holds the repository.
//   TAVRO_BUILD_DIR=BUILD_DIR node bench/table-window.mjs BUILD_DIR
import { startJourney } from "../test/window/support/journey.mjs";
import { benchRepos } from "./diff-repos.mjs";
import { manyRefsRepo, smallChangeRepo } from "./table-repos.mjs";
import { runTable } from "./table-run.mjs";

const buildDir = process.argv[2];
if (!buildDir) throw new Error("usage: TAVRO_BUILD_DIR=BUILD_DIR table-window.mjs BUILD_DIR");
const repos = { small: await smallChangeRepo(buildDir), history: (await benchRepos(buildDir)).history, refs: await manyRefsRepo(buildDir) };
await runTable({
  engine: "window",
  repos,
  watches: true,
  async start(repo) {
    const j = await startJourney({ recent: [repo] });
    await j.driver.cmd("POST", "/timeouts", { script: 300000 });
    return { app: j, close: () => j.close() };
  },
});
