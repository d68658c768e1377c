/*
 * Runs Neovim headless as a child process and turns what it prints into a version line, a sorted
 * list of colour scheme names or a UI theme. The program comes from resolve_nvim_binary, and
 * run_nvim starts it with a time limit, turning a failed start, a timeout, a bad exit or invalid
 * UTF-8 into an error text. Its output goes to colorschemes_from_output or theme_from_output,
 * which start no process and so work on plain strings. A name must pass check_colorscheme_name
 * before it becomes part of a Neovim command.
 */
#include "app/agents/nvim.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/agents/agent_cli.h"
#include "app/agents/text.h"
#include "core/platform/process.h"
#include "core/platform/utf8.h"

namespace tavro::agents {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 5s;

const std::vector<std::string> kListArgs{
    "--headless", "+lua io.write(table.concat(vim.fn.getcompletion('', 'color'), '\\n'))", "+qa!"};

// The name goes into the Ex command unquoted, so it must have been checked first. Neovim runs its
// + arguments in order, which is why the scheme is loaded before the Lua prints the highlights.
std::vector<std::string> import_args(const std::string& name) {
  return {"--headless", "+colorscheme " + name,
          "+lua io.write(vim.json.encode({hl=vim.api.nvim_get_hl(0,{}), bg=vim.o.background, "
          "colors_name=vim.g.colors_name}))",
          "+qa!"};
}

// Accepts a variant either way round, if the longer name goes on with - or _. "tokyonight" matches
// a reported "tokyonight-night", but "tokyo" does not match "tokyonight", as the character after
// the shared part is n.
bool loaded_matches(const std::string& requested, const std::string& reported) {
  auto extends = [](const std::string& longer, const std::string& shorter) {
    return longer.size() > shorter.size() && longer.starts_with(shorter) &&
           (longer[shorter.size()] == '-' || longer[shorter.size()] == '_');
  };
  return requested == reported || extends(reported, requested) || extends(requested, reported);
}

}  // namespace

std::vector<std::string> nvim_candidate_locations() {
  std::vector<std::string> out;
  // An empty HOME would make this a path below "/", which is no one's home.
  if (const char* home = std::getenv("HOME"); home && *home && utf8::valid(home))
    out.push_back(std::string(home) + "/.local/bin/nvim");
  for (const char* p : {"/usr/local/bin/nvim", "/opt/nvim-linux-x86_64/bin/nvim", "/opt/nvim-linux64/bin/nvim",
                        "/snap/bin/nvim", "/home/linuxbrew/.linuxbrew/bin/nvim"})
    out.emplace_back(p);
  return out;
}

bool probe_nvim(const std::string& program) { return probe_program(program); }

std::optional<std::string> find_nvim() {
  for (const auto& candidate : process::find_in_path("nvim"))
    if (probe_nvim(candidate.string())) return candidate.string();
  for (const auto& candidate : nvim_candidate_locations())
    if (probe_nvim(candidate)) return candidate;
  return std::nullopt;
}

const std::string& resolve_nvim_binary() {
  // Worked out on the first call and then kept, so a Neovim installed later is not noticed until
  // the process restarts. With nothing found the bare name stays, and later runs report the failed
  // start.
  static const std::string program = [] {
    if (probe_nvim("nvim")) return std::string("nvim");
    return find_nvim().value_or("nvim");
  }();
  return program;
}

std::optional<std::string> nvim_version() {
  process::Command cmd;
  cmd.program = resolve_nvim_binary();
  cmd.args = {"--version"};
  cmd.timeout = kRunLimit;
  auto r = process::run(cmd);
  if (!r || !r->success() || r->out.empty()) return std::nullopt;
  std::string text = utf8::lossy(r->out);
  // Without a newline find gives npos and the whole text is taken. The trim also drops the \r of a
  // "\r\n" ending.
  return std::string(trim(std::string_view(text).substr(0, text.find('\n'))));
}

Result<std::string> run_nvim(const std::string& program, const std::vector<std::string>& args) {
  process::Command cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.timeout = kRunLimit;
  auto r = process::run(cmd);
  if (!r) return fail("could not start nvim: " + r.error());
  // Tested before the exit status, so that a run cut off by the limit is reported as a timeout and
  // not as an exit error.
  if (r->timed_out) return fail(std::string("nvim timed out"));
  if (!r->success()) return fail(std::string("nvim exited with an error"));
  if (!utf8::valid(r->out)) return fail(std::string("could not read nvim output: stream did not contain valid UTF-8"));
  return std::move(r->out);
}

Result<std::vector<std::string>> colorschemes_from_output(const std::string& output) {
  std::vector<std::string> names;
  for (auto line : lines(output))
    if (auto t = trim(line); !t.empty()) names.emplace_back(t);
  // unique drops only neighbours, so the sort has to come first. It goes by bytes, which puts
  // capitals ahead: blue, Zenburn, blue gives Zenburn, blue.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Result<std::vector<std::string>> list_nvim_colorschemes() {
  auto out = run_nvim(resolve_nvim_binary(), kListArgs);
  if (!out) return fail(out.error());
  return colorschemes_from_output(out.value());
}

Status<> check_colorscheme_name(const std::string& name) {
  if (name.empty() || name.size() > 128) return fail(std::string("colorscheme name has an invalid length"));
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return fail(std::string("colorscheme name contains unsupported characters"));
  }
  return Ok{};
}

Result<theme::ImportedTheme> theme_from_output(const std::string& name, const std::string& output) {
  // From the first { to the last }, so that messages printed around the JSON are left out. In "}
  // then {" the closing brace is at 0 and the opening one at 7, which is refused.
  size_t open = output.find('{');
  size_t close = output.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return fail(std::string("nvim produced no highlight JSON"));
  auto dump = theme::parse_nvim_highlights(std::string_view(output).substr(open, close - open + 1));
  if (!dump) return fail("could not parse nvim highlight output: " + dump.error());
  // A dump without colors_name is accepted, since nothing in it contradicts the request.
  if (const auto& reported = dump->colors_name; reported && !loaded_matches(name, *reported)) {
    return fail("colorscheme " + name + " did not load (nvim reports \"" + *reported +
                "\"). If it comes from a lazy-loaded plugin, it may not be available headless.");
  }
  return theme::theme_from_nvim(name, dump.value());
}

Result<theme::ImportedTheme> import_colorscheme(const std::string& name) {
  if (auto ok = check_colorscheme_name(name); !ok) return fail(ok.error());
  auto out = run_nvim(resolve_nvim_binary(), import_args(name));
  if (!out) return fail(out.error());
  return theme_from_output(name, out.value());
}

}  // namespace tavro::agents
