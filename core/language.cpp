/*
 * Picks a language key for a path from its last component alone, without opening the file. The
 * name is lower-cased and looked up first as a whole and then, if that fails, by what follows its
 * last dot. Both lookups are binary searches over constant tables, so the tables must stay sorted
 * and in lower case. A name found in neither gives none.
 */
#include "core/language.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/platform/utf8.h"

namespace tavro::core {
namespace {

// Both views refer to string literals, so a key handed out stays valid for the whole run.
struct Entry {
  std::string_view text;
  std::string_view key;
};

// Sorted by text for binary search.
constexpr std::array<Entry, 22> kFileNames{{
    {".editorconfig", "ini"},
    {".env", "dotenv"},
    {".envrc", "dotenv"},
    {"bsdmakefile", "make"},
    {"build", "starlark"},
    {"build.bazel", "starlark"},
    {"cmakelists.txt", "cmake"},
    {"containerfile", "dockerfile"},
    {"dockerfile", "dockerfile"},
    {"fastfile", "ruby"},
    {"gemfile", "ruby"},
    {"gnumakefile", "make"},
    {"guardfile", "ruby"},
    {"jenkinsfile", "groovy"},
    {"justfile", "just"},
    {"makefile", "make"},
    {"nginx.conf", "nginx"},
    {"procfile", "shell"},
    {"rakefile", "ruby"},
    {"vagrantfile", "ruby"},
    {"workspace", "starlark"},
    {"workspace.bazel", "starlark"},
}};

// Sorted by byte value like the file names: digits come before letters, so "j2" precedes "java",
// and a prefix comes before the longer text. The size must equal the number of rows; if it is
// larger, the spare entries have empty text at the end and break the order.
constexpr std::array<Entry, 129> kExtensions{{
    {"astro", "astro"},
    {"bash", "shell"},
    {"bicep", "bicep"},
    {"bzl", "starlark"},
    {"c", "c"},
    {"cc", "cpp"},
    {"cfg", "ini"},
    {"cjs", "js"},
    {"clj", "clojure"},
    {"cljc", "clojure"},
    {"cljs", "clojure"},
    {"cmake", "cmake"},
    {"code-workspace", "jsonc"},
    {"comp", "glsl"},
    {"cpp", "cpp"},
    {"cs", "csharp"},
    {"css", "css"},
    {"cts", "ts"},
    {"cue", "cue"},
    {"cxx", "cpp"},
    {"d", "d"},
    {"dart", "dart"},
    {"dockerfile", "dockerfile"},
    {"edn", "clojure"},
    {"elm", "elm"},
    {"env", "dotenv"},
    {"erb", "erb"},
    {"erl", "erlang"},
    {"ex", "elixir"},
    {"exs", "elixir"},
    {"fish", "fish"},
    {"frag", "glsl"},
    {"fs", "fsharp"},
    {"fsi", "fsharp"},
    {"fsx", "fsharp"},
    {"geom", "glsl"},
    {"gleam", "gleam"},
    {"glsl", "glsl"},
    {"go", "go"},
    {"gql", "graphql"},
    {"gradle", "groovy"},
    {"graphql", "graphql"},
    {"groovy", "groovy"},
    {"h", "c"},
    {"handlebars", "handlebars"},
    {"hbs", "handlebars"},
    {"hcl", "hcl"},
    {"hh", "cpp"},
    {"hpp", "cpp"},
    {"hrl", "erlang"},
    {"hs", "haskell"},
    {"htm", "html"},
    {"html", "html"},
    {"ini", "ini"},
    {"j2", "jinja"},
    {"java", "java"},
    {"jinja", "jinja"},
    {"jinja2", "jinja"},
    {"jl", "julia"},
    {"js", "js"},
    {"json", "json"},
    {"jsonc", "jsonc"},
    {"jsonnet", "jsonnet"},
    {"jsx", "jsx"},
    {"just", "just"},
    {"kql", "kusto"},
    {"kt", "kotlin"},
    {"kts", "kotlin"},
    {"less", "less"},
    {"lhs", "haskell"},
    {"libsonnet", "jsonnet"},
    {"liquid", "liquid"},
    {"lua", "lua"},
    {"m", "objectivec"},
    {"markdown", "markdown"},
    {"md", "markdown"},
    {"mdx", "mdx"},
    {"mjs", "js"},
    {"mk", "make"},
    {"ml", "ocaml"},
    {"mli", "ocaml"},
    {"mm", "objectivecpp"},
    {"mts", "ts"},
    {"nginx", "nginx"},
    {"nim", "nim"},
    {"nims", "nim"},
    {"nix", "nix"},
    {"php", "php"},
    {"pl", "perl"},
    {"pm", "perl"},
    {"prisma", "prisma"},
    {"proto", "proto"},
    {"ps1", "powershell"},
    {"psd1", "powershell"},
    {"psm1", "powershell"},
    {"py", "python"},
    {"r", "r"},
    {"rb", "ruby"},
    {"rs", "rust"},
    {"sass", "scss"},
    {"sc", "scala"},
    {"scala", "scala"},
    {"scss", "scss"},
    {"sh", "shell"},
    {"sol", "solidity"},
    {"sql", "sql"},
    {"styl", "stylus"},
    {"stylus", "stylus"},
    {"sv", "verilog"},
    {"svelte", "svelte"},
    {"svh", "verilog"},
    {"swift", "swift"},
    {"tf", "terraform"},
    {"tfvars", "terraform"},
    {"toml", "toml"},
    {"ts", "ts"},
    {"tsx", "tsx"},
    {"v", "verilog"},
    {"vert", "glsl"},
    {"vhd", "vhdl"},
    {"vhdl", "vhdl"},
    {"vue", "vue"},
    {"wat", "wasm"},
    {"wgsl", "wgsl"},
    {"xml", "xml"},
    {"yaml", "yaml"},
    {"yml", "yaml"},
    {"zig", "zig"},
    {"zsh", "shell"},
}};

// The text must already be in lower case, since the comparison is exact.
template <size_t N>
std::optional<std::string_view> lookup(const std::array<Entry, N>& table, std::string_view text) {
  auto it = std::lower_bound(table.begin(), table.end(), text,
                             [](const Entry& e, std::string_view t) { return e.text < t; });
  // lower_bound stops at the first entry not less than the text, which may be a different one:
  // "jsa" stops at "json". Hence the second test.
  if (it == table.end() || it->text != text) return std::nullopt;
  return it->key;
}

// Changes only A to Z, independent of the locale, so the bytes of multi-byte UTF-8 characters stay
// as they are.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Both kinds count on every platform, so a backslash within a file name also splits it.
bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Trailing separators are dropped first: "src/Main.CPP/" gives the name "Main.CPP", then the
// extension "cpp" and the key "cpp".
std::optional<std::string_view> detect_language(std::string_view path) {
  while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
  size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1])) --start;
  std::string_view name = path.substr(start);
  // Only the last component has to be valid UTF-8; odd bytes in a directory name do not matter. A
  // path of separators alone ends here with an empty name.
  if (name.empty() || name == ".." || !utf8::valid(name)) return std::nullopt;

  // The whole name goes first because it says more than the extension: "CMakeLists.txt" is cmake,
  // though "txt" is not in the table at all.
  if (auto key = lookup(kFileNames, ascii_lower(name))) return key;

  size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".bashrc" gives none; so does a name
  // ending in a dot.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  // Only the last dot counts: "a.test.ts" is looked up as "ts". The lower-cased copy is temporary,
  // but the result refers to the table and outlives it.
  return lookup(kExtensions, ascii_lower(name.substr(dot + 1)));
}

}  // namespace tavro::core
