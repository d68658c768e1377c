/*
 * Derives UI colours and TextMate rules from a dump of highlight groups. Group lookups go through
 * resolve_highlight, which follows links, and theme_from_nvim supplies a fallback where a lookup
 * finds no colour. Background, brightness and foreground are settled first, because later
 * fallbacks are mixed from them. Colours are stored in the result already formatted as text, so
 * to_json only arranges them, in a fixed key order. The scope table is the one thing kept between
 * calls, and it is constant.
 */
#include "core/theme/theme.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace tavro::theme {
namespace {

// The starting group counts too, so at most 31 links are followed.
constexpr size_t kMaxLinkChain = 32;

const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};

Rgb hex(uint32_t v) { return rgb_of(v); }

// Lookups of resolved members, each resolving afresh.
struct Groups {
  // Borrowed, not copied: the map must outlive this object.
  const std::map<std::string, HlGroup>& hl;

  // A missing group and a group without a foreground both give nullopt, so callers can chain
  // fallbacks without telling the two apart.
  std::optional<Rgb> fg(const std::string& name) const {
    auto g = resolve_highlight(hl, name);
    if (!g || !g->fg) return std::nullopt;
    return rgb_of(*g->fg);
  }
  std::optional<Rgb> bg(const std::string& name) const {
    auto g = resolve_highlight(hl, name);
    if (!g || !g->bg) return std::nullopt;
    return rgb_of(*g->bg);
  }
  // The order of the names is their priority. A group that exists but sets no foreground is passed
  // over, not treated as an answer.
  std::optional<Rgb> first_fg(std::initializer_list<const char*> names) const {
    for (const char* n : names)
      if (auto c = fg(n)) return c;
    return std::nullopt;
  }
  std::optional<Rgb> first_bg(std::initializer_list<const char*> names) const {
    for (const char* n : names)
      if (auto c = bg(n)) return c;
    return std::nullopt;
  }
  // The flags of the first existing group whose flags are not all false.
  std::optional<std::string> font_style(const std::vector<std::string>& names) const {
    for (const auto& n : names) {
      auto g = resolve_highlight(hl, n);
      // A group with no flags does not end the search, so a later name in the row can still supply
      // the style.
      if (!g || !(g->bold || g->italic || g->underline)) continue;
      std::string style;
      auto add = [&](bool on, const char* word) {
        if (!on) return;
        if (!style.empty()) style += ' ';
        style += word;
      };
      add(g->bold, "bold");
      add(g->italic, "italic");
      add(g->underline, "underline");
      return style;
    }
    return std::nullopt;
  }
};

// One syntax rule in the making: `groups` are tried in order for a colour, and all `scopes` share
// the one that is found.
struct ScopeRow {
  std::vector<std::string> groups;
  std::vector<std::string> scopes;
};

// Built on the first call and shared afterwards. The order of the rows is the order of the rules
// in the theme.
const std::vector<ScopeRow>& scope_table() {
  static const std::vector<ScopeRow> rows{
      {{"Comment"}, {"comment", "punctuation.definition.comment"}},
      {{"String", "@string"}, {"string", "string.quoted", "constant.other.symbol"}},
      {{"Number", "Float", "Boolean", "@number"}, {"constant.numeric", "constant.language"}},
      {{"Keyword", "Statement", "@keyword"}, {"keyword", "keyword.control", "storage.type", "storage.modifier"}},
      {{"Function", "@function"}, {"entity.name.function", "support.function", "meta.function-call"}},
      {{"Type", "@type", "StorageClass"}, {"entity.name.type", "support.type", "support.class"}},
      {{"Identifier", "@variable"}, {"variable", "variable.other", "meta.definition.variable"}},
      {{"Constant", "@constant"}, {"constant", "variable.other.constant", "entity.name.constant"}},
      {{"PreProc", "Include", "Define", "@preproc"}, {"keyword.control.import", "meta.preprocessor", "entity.name.tag"}},
      {{"Special", "@special"}, {"constant.character.escape", "punctuation.section.embedded"}},
      {{"Operator", "@operator"}, {"keyword.operator", "punctuation.separator", "punctuation.terminator"}},
  };
  return rows;
}

// Unset members are left out of the object rather than written as null.
nlohmann::ordered_json style_json(const TokenStyle& s) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (s.foreground) j["foreground"] = *s.foreground;
  if (s.background) j["background"] = *s.background;
  if (s.font_style) j["fontStyle"] = *s.font_style;
  return j;
}

}  // namespace

// Bits above the low 24 are dropped, so 0x1000000 reads as black and not as a missing colour.
Rgb rgb_of(uint64_t colour) {
  return {static_cast<int>((colour >> 16) & 0xff), static_cast<int>((colour >> 8) & 0xff),
          static_cast<int>(colour & 0xff)};
}

// The WCAG formula: each sRGB channel is made linear, then weighted by its share of perceived
// brightness. The weights add up to 1, so black gives 0 and white gives 1 for channels in 0..255.
double relative_luminance(Rgb c) {
  auto lin = [](int ch) {
    double v = ch / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// `t` is the share of `b`: 0 gives `a` and 1 gives `b`. Halves round away from zero, so 192 mixed
// towards 22 at 0.25 is 149.5 and becomes 150.
Rgb mix_colour(Rgb a, Rgb b, double t) {
  // (b - a) * t + a, in this order: other forms round differently.
  auto ch = [t](int x, int y) {
    double v = (static_cast<double>(y) - x) * t + x;
    return std::clamp(static_cast<int>(std::round(v)), 0, 255);
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// Expects channels in 0..255; only the low eight bits of each are written.
std::string hex_colour(Rgb c) {
  static const char* digits = "0123456789abcdef";
  std::string s = "#";
  for (int v : {c.r, c.g, c.b}) {
    s += digits[(v >> 4) & 0xf];
    s += digits[v & 0xf];
  }
  return s;
}

std::string rgba_colour(Rgb c, double alpha) {
  char buf[64];
  // to_chars ignores the locale, so the decimal separator is a point as CSS needs, and a whole
  // alpha comes out as "1". It writes no terminator, hence the string built from the end pointer.
  auto res = std::to_chars(buf, buf + sizeof buf, alpha);  // shortest form that reads back
  std::string a(buf, res.ptr);
  return "rgba(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " + a + ")";
}

std::optional<HlGroup> resolve_highlight(const std::map<std::string, HlGroup>& hl, const std::string& name) {
  auto it = hl.find(name);
  if (it == hl.end()) return std::nullopt;
  HlGroup out;
  std::vector<std::string> visited{name};
  // Points into `hl`, which stays unchanged during the walk, so no group is copied.
  const HlGroup* cur = &it->second;
  for (size_t merged = 1;; ++merged) {
    // The group nearest the start wins: a colour found further along the chain only fills a gap.
    if (!out.fg) out.fg = cur->fg;
    if (!out.bg) out.bg = cur->bg;
    if (!out.sp) out.sp = cur->sp;
    // Flags add up along the chain: a linked group can switch one on but not off.
    out.bold = out.bold || cur->bold;
    out.italic = out.italic || cur->italic;
    out.underline = out.underline || cur->underline;
    // Tested after merging, so the 32nd group still counts and its link is not followed.
    if (!cur->link || merged >= kMaxLinkChain) break;
    const std::string& next = *cur->link;
    // For Comment -> A -> Comment the walk ends after A, with both groups merged once.
    if (std::find(visited.begin(), visited.end(), next) != visited.end()) break;
    visited.push_back(next);
    auto nx = hl.find(next);
    // A link to a name that is not in the map ends the walk but keeps what was gathered so far.
    if (nx == hl.end()) break;
    cur = &nx->second;
  }
  return out;
}

ImportedTheme theme_from_nvim(const std::string& name, const NvimHighlights& dump) {
  Groups g{dump.hl};
  bool dark;
  Rgb background;
  if (auto normal_bg = g.bg("Normal")) {
    background = *normal_bg;
    // A known background decides the appearance by itself, whatever the dump's own `bg` says. The
    // cut falls between the greys #bbbbbb (about 0.497, dark) and #bcbcbc (light).
    dark = relative_luminance(background) < 0.5;
  } else {
    // Only the exact text "light" gives a light theme; an absent or different value means dark.
    dark = !(dump.bg && *dump.bg == "light");
    background = dark ? hex(0x16161e) : hex(0xf0f0f4);
  }
  Rgb foreground = g.fg("Normal").value_or(dark ? hex(0xc0caf5) : hex(0x33333a));

  std::vector<std::pair<std::string, std::string>> vars;
  // Insertion order is kept through to the JSON, so the order of these calls is the order of the
  // keys.
  auto put = [&](const char* key, std::string value) { vars.emplace_back(key, std::move(value)); };

  put("bg", hex_colour(background));
  Rgb panel = g.first_bg({"Pmenu", "NormalFloat"}).value_or(mix_colour(background, dark ? kBlack : kWhite, 0.3));
  put("panel", hex_colour(panel));
  // The names are tried in the opposite order to `panel`, so the two differ when both groups have
  // their own background. If only one has, both lookups return the same colour, and the raised
  // shade is mixed from the background instead to keep the surfaces apart.
  auto raised = g.first_bg({"NormalFloat", "Pmenu"});
  if (!raised || *raised == panel) raised = mix_colour(background, dark ? kBlack : foreground, 0.12);
  put("panel-raised", hex_colour(*raised));
  Rgb separator = g.first_fg({"WinSeparator", "VertSplit"}).value_or(foreground);
  put("border", rgba_colour(separator, 0.1));
  put("border-strong", rgba_colour(separator, 0.22));
  put("fg", hex_colour(foreground));
  // A comment colour is moved 35% towards the foreground for muted text and used as it stands for
  // faint text. Without one, both shades come from fading the foreground into the background,
  // though LineNr is preferred for the faint one.
  auto comment = g.first_fg({"Comment", "NonText"});
  put("fg-muted", hex_colour(comment ? mix_colour(*comment, foreground, 0.35) : mix_colour(foreground, background, 0.25)));
  Rgb faint = comment ? *comment : g.fg("LineNr").value_or(mix_colour(foreground, background, 0.55));
  put("fg-faint", hex_colour(faint));
  Rgb accent = g.first_fg({"Function", "@function", "Identifier", "Statement", "Keyword"})
                   .value_or(dark ? hex(0x7aa2f7) : hex(0x2f6fd0));
  put("accent", hex_colour(accent));
  // A bright accent gets dark text on it, a darker one white.
  put("accent-fg", relative_luminance(accent) > 0.45 ? "#16161e" : "#ffffff");
  auto cursor_line = g.bg("CursorLine");
  put("accent-muted", cursor_line ? rgba_colour(*cursor_line, 1) : rgba_colour(accent, 0.14));
  put("focus-ring", rgba_colour(accent, 0.55));
  Rgb ok = g.first_fg({"DiffAdd", "GitSignsAdd", "diffAdded", "String"}).value_or(hex(0x9ece6a));
  put("ok", hex_colour(ok));
  put("warn", hex_colour(g.first_fg({"WarningMsg", "DiagnosticWarn", "Todo"}).value_or(hex(0xe0af68))));
  Rgb danger = g.first_fg({"ErrorMsg", "DiagnosticError", "DiffDelete"}).value_or(hex(0xf7768e));
  put("danger", hex_colour(danger));
  // The tint prefers the group's background, then its foreground, then the general `ok` colour.
  Rgb add = g.bg("DiffAdd").value_or(g.fg("DiffAdd").value_or(ok));
  put("add-bg", rgba_colour(add, 0.13));
  auto diff_text = g.bg("DiffText");
  put("add-bg-strong", diff_text ? rgba_colour(*diff_text, 0.4) : rgba_colour(add, 0.32));
  put("add-fg", hex_colour(g.fg("DiffAdd").value_or(ok)));
  // DiffDelete comes first here, while `danger` asks it last, so deletions can have another colour
  // than errors.
  Rgb del = g.bg("DiffDelete").value_or(g.fg("DiffDelete").value_or(danger));
  put("del-bg", rgba_colour(del, 0.13));
  put("del-bg-strong", rgba_colour(del, 0.32));
  put("del-fg", hex_colour(g.fg("DiffDelete").value_or(danger)));
  put("hunk-bg", rgba_colour(g.bg("DiffChange").value_or(accent), 0.08));
  put("hunk-fg", hex_colour(accent));
  put("line-no", hex_colour(g.fg("LineNr").value_or(faint)));
  put("code-bg", hex_colour(background));
  auto visual = g.bg("Visual");
  put("selection", visual ? rgba_colour(*visual, 0.4) : rgba_colour(accent, 0.25));

  ImportedTheme t;
  t.name = name;
  t.appearance = dark ? "dark" : "light";
  t.css_vars = std::move(vars);
  t.textmate.name = "nvim-" + name;
  t.textmate.type = t.appearance;
  t.textmate.colors = {{"editor.background", hex_colour(background)},
                       {"editor.foreground", hex_colour(foreground)},
                       {"editor.selectionBackground", rgba_colour(accent, 0.25)}};
  // The rule without a scope carries the default colours and comes before the scoped rules.
  t.textmate.settings.push_back({std::nullopt, {hex_colour(foreground), hex_colour(background), std::nullopt}});
  for (const auto& row : scope_table()) {
    std::optional<Rgb> colour;
    for (const auto& n : row.groups)
      if ((colour = g.fg(n))) break;
    // A row whose groups have no foreground yields no rule, even if one of them is bold or italic.
    if (!colour) continue;
    // The style is searched from the start of the row again, so it may come from another group
    // than the colour: Keyword can give the colour and Statement the bold.
    t.textmate.settings.push_back({row.scopes, {hex_colour(*colour), std::nullopt, g.font_style(row.groups)}});
  }
  return t;
}

// Relies on ordered_json keeping keys in insertion order; a plain json object would sort them.
nlohmann::ordered_json to_json(const ImportedTheme& theme) {
  using oj = nlohmann::ordered_json;
  oj vars = oj::object();
  for (const auto& [k, v] : theme.css_vars) vars[k] = v;
  oj colors = oj::object();
  for (const auto& [k, v] : theme.textmate.colors) colors[k] = v;
  oj rules = oj::array();
  for (const auto& rule : theme.textmate.settings) {
    oj r = oj::object();
    // The default rule has no "scope" key at all, rather than an empty list.
    if (rule.scope) r["scope"] = *rule.scope;
    r["settings"] = style_json(rule.settings);
    rules.push_back(std::move(r));
  }
  oj tm = oj::object();
  tm["name"] = theme.textmate.name;
  tm["type"] = theme.textmate.type;
  tm["colors"] = std::move(colors);
  tm["settings"] = std::move(rules);
  oj out = oj::object();
  out["name"] = theme.name;
  out["appearance"] = theme.appearance;
  out["cssVars"] = std::move(vars);
  out["textmate"] = std::move(tm);
  return out;
}

}  // namespace tavro::theme
