/*
 * Checks the import from dump text to finished theme, along with the colour arithmetic and link
 * resolution beneath it. Most cases parse a small JSON dump, build a theme and compare its CSS
 * variables by name. Expected colours are written out as literals, so a change to a mixing ratio,
 * a fallback or the rounding shows up here. Some cases also compare serialized JSON as text, which
 * fixes the order of keys.
 */
#include "core/theme/theme.h"

#include <gtest/gtest.h>

#include <map>

namespace tavro::theme {
namespace {

// Makes the comparison independent of order. Repeated names would collapse into one entry, so a
// check of the count has to use `css_vars` itself.
std::map<std::string, std::string> vars(const ImportedTheme& t) {
  return {t.css_vars.begin(), t.css_vars.end()};
}

// A parse error is recorded as a failure but does not stop the test, which goes on with an empty
// dump.
NvimHighlights dump_of(const std::string& json) {
  auto r = parse_nvim_highlights(json);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? r.value() : NvimHighlights{};
}

TEST(Theme, EmptyDumpGivesDarkFallbacks) {
  auto t = theme_from_nvim("empty", dump_of("{}"));
  // With no groups every value is a fallback. For example, the red of "panel" is 22 moved 30%
  // towards black: 15.4, rounded to 15, which is 0f.
  std::map<std::string, std::string> want{
      {"bg", "#16161e"},
      {"panel", "#0f0f15"},
      {"panel-raised", "#13131a"},
      {"border", "rgba(192, 202, 245, 0.1)"},
      {"border-strong", "rgba(192, 202, 245, 0.22)"},
      {"fg", "#c0caf5"},
      {"fg-muted", "#969dbf"},
      {"fg-faint", "#62677f"},
      {"accent", "#7aa2f7"},
      {"accent-fg", "#ffffff"},
      {"accent-muted", "rgba(122, 162, 247, 0.14)"},
      {"focus-ring", "rgba(122, 162, 247, 0.55)"},
      {"ok", "#9ece6a"},
      {"warn", "#e0af68"},
      {"danger", "#f7768e"},
      {"add-bg", "rgba(158, 206, 106, 0.13)"},
      {"add-bg-strong", "rgba(158, 206, 106, 0.32)"},
      {"add-fg", "#9ece6a"},
      {"del-bg", "rgba(247, 118, 142, 0.13)"},
      {"del-bg-strong", "rgba(247, 118, 142, 0.32)"},
      {"del-fg", "#f7768e"},
      {"hunk-bg", "rgba(122, 162, 247, 0.08)"},
      {"hunk-fg", "#7aa2f7"},
      {"line-no", "#62677f"},
      {"code-bg", "#16161e"},
      {"selection", "rgba(122, 162, 247, 0.25)"},
  };
  EXPECT_EQ(vars(t), want);
  // Counted on the list, since the map above would hide a variable that was put twice.
  EXPECT_EQ(t.css_vars.size(), 26u);
  EXPECT_EQ(t.appearance, "dark");
  auto j = to_json(t);
  // Compared as text because key order matters. The variables were checked above, so their own
  // dump is spliced in. The single settings entry is the default rule, as no scope row found a
  // colour.
  EXPECT_EQ(j.dump(),
            R"({"name":"empty","appearance":"dark","cssVars":)" + j["cssVars"].dump() +
                R"x(,"textmate":{"name":"nvim-empty","type":"dark","colors":{"editor.background":"#16161e",)x"
                R"x("editor.foreground":"#c0caf5","editor.selectionBackground":"rgba(122, 162, 247, 0.25)"},)x"
                R"x("settings":[{"settings":{"foreground":"#c0caf5","background":"#16161e"}}]}})x");
}

TEST(Theme, LightFallbacksAndAppearance) {
  auto t = theme_from_nvim("l", dump_of(R"({"bg":"light"})"));
  auto v = vars(t);
  EXPECT_EQ(t.appearance, "light");
  EXPECT_EQ(v["bg"], "#f0f0f4");
  EXPECT_EQ(v["panel"], "#f5f5f7");
  // In a light theme the raised panel moves towards the foreground, not white: 240 goes 12% of the
  // way to 51, giving 217.32, or d9.
  EXPECT_EQ(v["panel-raised"], "#d9d9de");
  EXPECT_EQ(v["fg"], "#33333a");
  EXPECT_EQ(v["fg-muted"], "#626269");
  EXPECT_EQ(v["fg-faint"], "#9b9ba0");
  EXPECT_EQ(v["accent"], "#2f6fd0");
  EXPECT_EQ(v["accent-fg"], "#ffffff");

  // The value is compared with case, so "Light" does not count as light.
  EXPECT_EQ(theme_from_nvim("x", dump_of(R"({"bg":"Light"})")).appearance, "dark");
  // Normal's background decides by luminance; the dump's bg no longer counts.
  EXPECT_EQ(theme_from_nvim("x", dump_of(R"({"bg":"light","hl":{"Normal":{"bg":12303291}}})")).appearance, "dark");
  // 12369084 is #bcbcbc, one grey step above the previous case and just over the 0.5 cut.
  EXPECT_EQ(theme_from_nvim("x", dump_of(R"({"bg":"dark","hl":{"Normal":{"bg":12369084}}})")).appearance, "light");
}

TEST(Theme, ColourArithmetic) {
  EXPECT_EQ(mix_colour({192, 202, 245}, {22, 22, 30}, 0.55).r, 98);  // 98.49999999999999
  EXPECT_EQ(mix_colour({192, 202, 245}, {22, 22, 30}, 0.25).r, 150); // 149.5 rounds up
  EXPECT_EQ(hex_colour({0, 0, 0}), "#000000");
  EXPECT_EQ(rgba_colour({1, 2, 3}, 1), "rgba(1, 2, 3, 1)");
  EXPECT_NEAR(relative_luminance(rgb_of(0xbbbbbb)), 0.49693, 1e-5);
  // 10407530 is #9ece6a, whose luminance is above 0.45, so text on the accent turns dark.
  EXPECT_EQ(vars(theme_from_nvim("x", dump_of(R"({"hl":{"Function":{"fg":10407530}}})")))["accent-fg"], "#16161e");
  // Bit 24 alone: a foreground that is black.
  EXPECT_EQ(vars(theme_from_nvim("x", dump_of(R"({"hl":{"Normal":{"fg":16777216}}})")))["fg"], "#000000");
}

// 1193046 is #123456. Whichever group has it, both panel lookups find it, so the raised panel must
// fall back to a mix from the background.
TEST(Theme, PanelsWhenOnlyOneHasABackground) {
  for (const char* group : {"Pmenu", "NormalFloat"}) {
    auto v = vars(theme_from_nvim("x", dump_of(std::string(R"({"hl":{")") + group + R"(":{"bg":1193046}}})")));
    EXPECT_EQ(v["panel"], "#123456") << group;
    EXPECT_EQ(v["panel-raised"], "#13131a") << group;
  }
}

TEST(Theme, LinksCyclesAndChains) {
  // Comment has no colour of its own and takes it from A, which links back to it; 5660553 is
  // 0x565f89.
  auto d = dump_of(R"({"hl":{"Comment":{"link":"A"},"A":{"link":"Comment","fg":5660553},
                             "Dangling":{"fg":1,"link":"Nowhere"}}})");
  auto c = resolve_highlight(d.hl, "Comment");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->fg, 0x565f89u);
  EXPECT_FALSE(c->link);
  EXPECT_EQ(vars(theme_from_nvim("x", d))["fg-faint"], "#565f89");
  // A broken link does not lose the colour set on the group itself.
  EXPECT_EQ(resolve_highlight(d.hl, "Dangling")->fg, 1u);
  EXPECT_FALSE(resolve_highlight(d.hl, "Missing"));

  // Built by hand as G0 to G39, each linking to the next. G31 is the 32nd group and G32 the 33rd,
  // so their colours lie on either side of the limit.
  NvimHighlights chain;
  for (int i = 0; i < 40; ++i) {
    HlGroup g;
    g.link = "G" + std::to_string(i + 1);
    if (i == 31) g.bg = 7;
    if (i == 32) g.fg = 9;
    chain.hl["G" + std::to_string(i)] = g;
  }
  auto r = resolve_highlight(chain.hl, "G0");
  EXPECT_EQ(r->bg, 7u);   // the 32nd group is merged
  EXPECT_FALSE(r->fg);    // the 33rd is not
}

TEST(Theme, ScopeRulesAndFontStyle) {
  // Keyword has a colour but no flags and Statement the reverse, so their shared row must combine
  // the two. The `colors_name` in the dump must not replace the name passed in.
  auto t = theme_from_nvim("foo", dump_of(R"({"colors_name":"foo-dark","hl":{
      "Keyword":{"fg":1},"Statement":{"bold":true},
      "String":{"bold":true},
      "Comment":{"fg":2,"italic":true,"underline":true,"bold":true}}})"));
  EXPECT_EQ(t.name, "foo");
  EXPECT_EQ(t.textmate.name, "nvim-foo");
  ASSERT_EQ(t.textmate.settings.size(), 3u);  // default, Comment, Keyword; String has no fg
  // Comment comes before Keyword because rules follow the scope table, not the order in the dump.
  EXPECT_EQ(t.textmate.settings[1].scope->front(), "comment");
  // The words come in a fixed order, although the dump lists bold last.
  EXPECT_EQ(t.textmate.settings[1].settings.font_style, "bold italic underline");
  EXPECT_EQ(t.textmate.settings[2].scope->front(), "keyword");
  EXPECT_EQ(t.textmate.settings[2].settings.foreground, "#000001");
  EXPECT_EQ(t.textmate.settings[2].settings.font_style, "bold");
  EXPECT_FALSE(t.textmate.settings[2].settings.background);
  auto j = to_json(t);
  // Fixes the key order within a rule and shows that an unset background leaves no key behind.
  EXPECT_EQ(j["textmate"]["settings"][2].dump(),
            R"({"scope":["keyword","keyword.control","storage.type","storage.modifier"],)"
            R"("settings":{"foreground":"#000001","fontStyle":"bold"}})");
}

}  // namespace
}  // namespace tavro::theme
