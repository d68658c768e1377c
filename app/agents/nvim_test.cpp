/*
 * Tests the Neovim functions at three levels: checks and parsing on plain strings, whole runs
 * against a shell script that plays nvim, and runs of the real program, skipped when it is not
 * installed. The script takes its highlight dump from a file in FAKE_STATE and first sources an
 * override there, through which a test makes it fail, hang or print something else. World holds
 * the folders of one test and the record of the calls made to its fakes.
 */
#include "app/agents/nvim.h"

#include <signal.h>

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "app/agents/test_support.h"

namespace tavro::agents {
namespace {

using namespace std::chrono_literals;
using testing::EnvVar;
using testing::read_file;
using testing::World;
using testing::write_file;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// Compared with the recorded command line character for character, so this and the import text
// below must change together with the arguments in nvim.cpp.
const std::string kListLua = "+lua io.write(table.concat(vim.fn.getcompletion('', 'color'), '\\n'))";
const std::string kImportLua =
    "+lua io.write(vim.json.encode({hl=vim.api.nvim_get_hl(0,{}), bg=vim.o.background, "
    "colors_name=vim.g.colors_name}))";

// Answers --version, the list and the import (from FAKE_STATE/dump.json);
// FAKE_STATE/nvim.override changes that.
const char* kFakeNvim = R"sh([ -f "$FAKE_STATE/nvim.override" ] && . "$FAKE_STATE/nvim.override"
case "$1" in
  --version) printf 'NVIM v0.10.0\r\nBuild type: Release\n'; exit 0;;
esac
case "$2" in
  +colorscheme*) echo "message from the user's config"; cat "$FAKE_STATE/dump.json"; echo; exit 0;;
  +lua*) printf 'blue\r\n\r\nZenburn\r\nblue\r\n  desert  '; exit 0;;
esac
exit 1)sh";

// A zombie counts as gone: it has ended and only waits for its parent to collect it.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The process name stands in parentheses and may itself hold spaces or a ), so the search starts
  // from the end. In "12 (sleep) Z 1" the last ) is at 9 and the state letter at 11.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(Nvim, NameChecks) {
  const std::string length = "colorscheme name has an invalid length";
  const std::string chars = "colorscheme name contains unsupported characters";
  struct Case {
    std::string name;
    std::optional<std::string> error;
  } cases[] = {
      {std::string(128, 'a'), std::nullopt},
      {"tokyonight-night_2", std::nullopt},
      {std::string(129, 'a'), length},
      {"", length},
      {std::string(129, '.'), length},  // the length test comes first
      {"a.b", chars},
      {"a b", chars},
      {"caf\xC3\xA9", chars},
      {"x;rm", chars},
  };
  for (const auto& c : cases) {
    auto r = check_colorscheme_name(c.name);
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error) << c.name;
      // The import must give the same text as the check alone, which shows that a bad name is
      // turned away before Neovim is run.
      EXPECT_EQ(import_colorscheme(c.name).error(), *c.error);
    } else {
      EXPECT_TRUE(r) << c.name;
    }
  }
}

TEST(Nvim, OutputParsing) {
  EXPECT_EQ(colorschemes_from_output("blue\r\n\r\nZenburn\r\nblue\r\n  desert  ").value(),
            (Names{"Zenburn", "blue", "desert"}));
  // No output is an empty list, not an error.
  EXPECT_EQ(colorschemes_from_output("").value(), Names{});

  // Three ways to have no JSON object: no brace at all, the closing one before the opening one,
  // and an opening one only.
  EXPECT_EQ(theme_from_output("x", "no json here").error(), "nvim produced no highlight JSON");
  EXPECT_EQ(theme_from_output("x", "} then {").error(), "nvim produced no highlight JSON");
  EXPECT_EQ(theme_from_output("x", "{").error(), "nvim produced no highlight JSON");
  // The braces are found here, so it is the parser that refuses the null. Only the start of the
  // message is compared, as the rest is the parser's own wording.
  EXPECT_EQ(theme_from_output("x", R"(noise {"hl":{"A":{"bold":null}}} more)").error().find(
                "could not parse nvim highlight output: "),
            0u);

  struct Case {
    const char* requested;
    const char* reported;  // null: no colors_name
    bool accepted;
  } cases[] = {
      {"tokyonight", "tokyonight-night", true}, {"catppuccin-mocha", "catppuccin", true},
      {"gruvbox", "gruvbox", true},             {"a_b", "a", true},
      {"tokyo", "tokyonight", false},           {"Gruvbox", "gruvbox", false},
      {"foo", "foo.bar", false},                {"foo", nullptr, true},
  };
  // The refused pairs show that a shared beginning is not enough, that case counts, and that a dot
  // does not separate a variant from its base name.
  for (const auto& c : cases) {
    std::string dump = c.reported ? std::string(R"({"colors_name":")") + c.reported + "\"}" : "{}";
    // The line in front stands for a message printed while the configuration loads; it must not
    // disturb the parsing.
    auto r = theme_from_output(c.requested, "Loading...\n" + dump + "\n");
    if (c.accepted) {
      ASSERT_TRUE(r) << c.requested << " " << r.error();
      // The theme carries the name that was asked for, even where Neovim reported a variant of it.
      EXPECT_EQ(r->name, c.requested);
      EXPECT_EQ(r->textmate.name, std::string("nvim-") + c.requested);
    } else {
      EXPECT_EQ(r.error(), std::string("colorscheme ") + c.requested + " did not load (nvim reports \"" +
                               c.reported +
                               "\"). If it comes from a lazy-loaded plugin, it may not be available headless.");
    }
  }
}

TEST(Nvim, FakeNeovimCommandLines) {
  World w;
  w.fake("nvim", kFakeNvim);
  write_file(w.state / "dump.json", R"({"bg":"light","colors_name":"tokyonight-day","hl":{"Normal":{"fg":1}}})");
  EXPECT_EQ(nvim_version(), "NVIM v0.10.0");
  // The script prints blue twice, with \r\n endings, a blank line and padding around desert; what
  // is left is trimmed, sorted and without repeats.
  EXPECT_EQ(list_nvim_colorschemes().value(), (Names{"Zenburn", "blue", "desert"}));
  auto theme = import_colorscheme("tokyonight");
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->appearance, "light");
  auto calls = w.calls();
  // Only the last two calls are compared. Probing and the version query are recorded before them,
  // and the number of probes depends on how the program was found.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "nvim [--headless] [" + kListLua + "] [+qa!]");
  EXPECT_EQ(calls.back(), "nvim [--headless] [+colorscheme tokyonight] [" + kImportLua + "] [+qa!]");
}

TEST(Nvim, RunnerFailures) {
  World w;
  w.fake("nvim", kFakeNvim);
  write_file(w.state / "dump.json", "{}");
  struct Case {
    const char* name;
    const char* override;
    std::string error;
  } cases[] = {
      {"exit 1 after a dump", R"([ "$1" = --headless ] && { echo '{}'; exit 1; })", "nvim exited with an error"},
      {"killed by a signal", R"([ "$1" = --headless ] && kill -9 $$)", "nvim exited with an error"},
      {"invalid UTF-8", R"([ "$1" = --headless ] && { printf '{}\377'; exit 0; })",
       "could not read nvim output: stream did not contain valid UTF-8"},
  };
  // The list and the import both go through run_nvim, so they must fail with the same text. The
  // first case prints a usable dump and still fails, because the exit status is looked at before
  // the output.
  for (const auto& c : cases) {
    w.override_tool("nvim", c.override);
    EXPECT_EQ(import_colorscheme("x").error(), c.error) << c.name;
    EXPECT_EQ(list_nvim_colorschemes().error(), c.error) << c.name;
  }
  // Detection only wants a first line; a failing --version gives null.
  w.override_tool("nvim", R"([ "$1" = --version ] && exit 3)");
  EXPECT_EQ(nvim_version(), std::nullopt);
  // A clean exit with no output is null as well.
  w.override_tool("nvim", R"([ "$1" = --version ] && exit 0)");
  EXPECT_EQ(nvim_version(), std::nullopt);
  // Here there is output, but its first line is only spaces. That gives an empty string, which is
  // not the same as null.
  w.override_tool("nvim", R"([ "$1" = --version ] && { printf '  \nNVIM'; exit 0; })");
  EXPECT_EQ(nvim_version(), "");
}

// The script waits on a background sleep of 60 seconds, so it can end in time only by being
// killed. The sleep writes its process id to a file so that its end can be checked too.
TEST(Nvim, HangingNeovimIsKilledWithItsGroup) {
  World w;
  w.fake("nvim", kFakeNvim);
  // A grandchild keeps the output open; the whole group must go.
  w.override_tool("nvim", R"([ "$1" = --headless ] && { sleep 60 & echo $! > "$FAKE_STATE/child"; wait; })");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(import_colorscheme("slow").error(), "nvim timed out");
  auto took = std::chrono::steady_clock::now() - start;
  // Slightly under the limit of 5 seconds to allow for timer differences; the upper bound leaves
  // room for a slow machine but stays far below the 60 seconds of the sleep.
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 8s);
  pid_t child = std::stoi(read_file(w.state / "child"));
  // The signal takes effect a moment after the run returns, so the check is repeated for up to a
  // second, 100 times 10 ms.
  for (int i = 0; i < 100 && !process_gone(child); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(process_gone(child));
}

// A child blocks once a pipe is full, so a runner that waited for the exit before reading would
// hang here until the timeout.
TEST(Nvim, LargeHighlightDump) {
  World w;
  w.fake("nvim", kFakeNvim);
  std::string dump = R"({"colors_name":"big","hl":{)";
  for (int i = 0; i < 60000; ++i) {
    if (i) dump += ',';
    dump += "\"Group" + std::to_string(i) + "\":{\"fg\":" + std::to_string(i) + ",\"bold\":true}";
  }
  // 1193046 is 0x123456. It comes last in the dump, so the accent checked below is right only if
  // the output was read to its end.
  dump += R"(,"Function":{"fg":1193046}}})";
  ASSERT_GT(dump.size(), 16u * 65536);  // many pipe buffers
  write_file(w.state / "dump.json", dump);
  auto theme = import_colorscheme("big");
  ASSERT_TRUE(theme) << theme.error();
  auto vars = std::map<std::string, std::string>(theme->css_vars.begin(), theme->css_vars.end());
  EXPECT_EQ(vars["accent"], "#123456");
}

// The home copy is still there when PATH gains one, so the last check shows that PATH wins. The
// other install places are real paths on the machine, so the first check needs them to be empty.
TEST(Nvim, LocationWithoutNeovimOnPath) {
  World w;
  EXPECT_EQ(find_nvim(), std::nullopt);
  EXPECT_EQ(nvim_version(), std::nullopt);
  EXPECT_EQ(list_nvim_colorschemes().error(), "could not start nvim: No such file or directory");
  // The usual install places come after the PATH walk.
  auto local = w.fake("nvim", "exit 0", w.home / ".local" / "bin");
  EXPECT_EQ(nvim_candidate_locations().front(), local.string());
  EXPECT_EQ(find_nvim(), local.string());
  w.fake("nvim", "exit 0", w.root / "on-path");
  EnvVar path("PATH", (w.root / "on-path").string());
  EXPECT_EQ(find_nvim(), (w.root / "on-path" / "nvim").string());
}

TEST(Nvim, HomeThatNamesNoFolderIsNotSearched) {
  const std::vector<std::string> fixed{"/usr/local/bin/nvim", "/opt/nvim-linux-x86_64/bin/nvim",
                                       "/opt/nvim-linux64/bin/nvim", "/snap/bin/nvim",
                                       "/home/linuxbrew/.linuxbrew/bin/nvim"};
  // An empty HOME, one that is not valid UTF-8 and an unset one each add nothing, leaving the
  // fixed places in their order.
  for (std::optional<std::string> home : {std::optional<std::string>(""), std::optional<std::string>("/h\xff"),
                                          std::optional<std::string>()}) {
    EnvVar var("HOME", home);
    EXPECT_EQ(nvim_candidate_locations(), fixed) << (home ? "HOME=" + *home : "HOME unset");
  }
  EnvVar var("HOME", "/h");
  EXPECT_EQ(nvim_candidate_locations().front(), "/h/.local/bin/nvim");
}

// A skip in SetUp keeps the test body from running, so these tests pass over machines without the
// program.
class RealNvim : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/nvim")) GTEST_SKIP() << "Debian's neovim is not installed";
  }
};

TEST_F(RealNvim, DetectListAndImport) {
  World w("/usr/bin:/bin");
  auto version = nvim_version();
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->starts_with("NVIM v")) << *version;
  auto names = list_nvim_colorschemes();
  ASSERT_TRUE(names) << names.error();
  EXPECT_NE(std::find(names->begin(), names->end(), "default"), names->end());
  EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));
  // Neovim 0.7 has no nvim_get_hl: the import's Lua fails, nothing is printed.
  if (version->starts_with("NVIM v0.7") || version->starts_with("NVIM v0.8")) {
    EXPECT_EQ(import_colorscheme("desert").error(), "nvim produced no highlight JSON");
  }
}

TEST_F(RealNvim, ImportWithHighlightShim) {
  World w("/usr/bin:/bin");
  fs::create_directories(w.root / "xdg-config" / "nvim");
  // Headless Neovim still loads the user's init.lua, and does so before the + commands, so what
  // this file defines is in place when the import's Lua runs.
  fs::copy_file(fs::path(TAVRO_SOURCE_DIR) / "app/agents/testdata/nvim-get-hl-shim.lua",
                w.root / "xdg-config" / "nvim" / "init.lua");
  auto theme = import_colorscheme("desert");
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->name, "desert");
  EXPECT_EQ(theme->appearance, "dark");
  auto vars = std::map<std::string, std::string>(theme->css_vars.begin(), theme->css_vars.end());
  EXPECT_EQ(vars["bg"], "#333333");  // desert's Normal background
  EXPECT_EQ(vars["fg"], "#ffffff");
  EXPECT_GT(theme->textmate.settings.size(), 5u);
}

}  // namespace
}  // namespace tavro::agents
