/*
 * Checks the search order and the refusal rules, using small shell scripts in place of the
 * sidecar. Each script logs its call before its body runs, so a test can tell which candidates
 * were started as well as which was returned. The path-only checks need no files at all.
 */
#include "app/agents/sidecar.h"

#include <gtest/gtest.h>

#include "app/agents/test_support.h"

namespace tavro::agents {
namespace {

using testing::World;

std::string not_found(const std::string& looked) {
  return "tavro-mcp sidecar not found (looked at " + looked +
         "). In development, run scripts/build-sidecar.sh first.";
}

TEST(Sidecar, CandidatesAndChecks) {
  World w;
  const fs::path app_dir = w.root / "proj" / "build" / "bin";
  const fs::path exe = app_dir / "tavro_app";
  const fs::path beside = app_dir / "tavro-mcp";
  const fs::path dev = w.root / "proj" / "binaries" / (std::string("tavro-mcp-") + sidecar_target_triple());
  EXPECT_EQ(sidecar_candidates(exe), (std::vector<fs::path>{beside, dev}));

  // No script has been written yet, so both candidates fail the existence check and the error
  // lists them in search order.
  EXPECT_EQ(locate_sidecar_for(exe).error(), not_found(beside.string() + ", " + dev.string()));

  struct Case {
    const char* name;
    const char* beside_body;  // null: no file
    const char* dev_body;
    std::optional<fs::path> found;
  } cases[] = {
      {"beside wins, dev not run", "echo 'tavro-mcp 0.1.0'", "echo 'tavro-mcp 0.1.0'", beside},
      {"failing beside falls through", "echo 'tavro-mcp 0.1.0'; exit 1", "echo 'tavro-mcp 0.1.0'", dev},
      {"leading blanks accepted", "printf '\\n  \\ttavro-mcp 0.1.0\\n'", nullptr, beside},
      {"other case refused", "echo 'Tavro-mcp 0.1.0'", nullptr, std::nullopt},
      {"other output first refused", "echo 'hello'; echo 'tavro-mcp 0.1.0'", nullptr, std::nullopt},
      {"nothing printed", "exit 0", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripts left by the previous case could be found again, and its logged calls would upset the
    // check below.
    fs::remove(beside);
    fs::remove(dev);
    w.clear_calls();
    if (c.beside_body) w.fake("tavro-mcp", c.beside_body, app_dir);
    if (c.dev_body) w.fake(dev.filename().string(), c.dev_body, dev.parent_path());
    auto r = locate_sidecar_for(exe);
    if (c.found) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r.value(), *c.found);
    } else {
      EXPECT_EQ(r.error(), not_found(beside.string() + ", " + dev.string()));
    }
    // A single logged call shows the search stopped at the first match: in the first case the dev
    // script would have answered too. An empty found never equals beside, so refused cases skip
    // this.
    if (c.found == beside) {
      EXPECT_EQ(w.calls(), std::vector<std::string>{"tavro-mcp [--version]"});
    }
  }
  // Every call runs the sidecar again.
  w.fake("tavro-mcp", "echo 'tavro-mcp 0.1.0'", app_dir);
  w.clear_calls();
  ASSERT_TRUE(locate_sidecar_for(exe));
  ASSERT_TRUE(locate_sidecar_for(exe));
  EXPECT_EQ(w.calls().size(), 2u);
}

TEST(Sidecar, ShallowProgramFolders) {
  EXPECT_EQ(sidecar_candidates("/tavro_app"), std::vector<fs::path>{"/tavro-mcp"});
  EXPECT_EQ(sidecar_candidates("/opt/tavro_app"), std::vector<fs::path>{"/opt/tavro-mcp"});
  EXPECT_EQ(locate_sidecar_for("/nonexistent-dir/tavro_app").error(), not_found("/nonexistent-dir/tavro-mcp"));
  // The second ancestor here is the root itself, which still counts and gives a candidate under
  // /binaries.
  EXPECT_EQ(sidecar_candidates("/usr/bin/tavro_app").size(), 2u);
}

}  // namespace
}  // namespace tavro::agents
