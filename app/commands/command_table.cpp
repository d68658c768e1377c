// The command table: every command the page can call, with its argument keys
// in the order they are read, and where it runs. Adding a command is one row
// (the row forms and body shapes are described in command_glue.h).
#include <cstring>

#include "app/agents/setup_commands.h"
#include "app/commands/app_state.h"
#include "app/commands/command_glue.h"
#include "app/commands/repo_commands.h"
#include "app/review/commands.h"
#include "core/exchange/records.h"

namespace tavro::commands {
namespace {

Status<> watch_working_tree(AppState& app, const std::string& root) {
  return app.registry.watch(root, app.host);
}

Status<> unwatch_working_tree(AppState& app, const std::string& root) {
  return app.registry.unwatch(root);
}

Result<Json> push_review_state(AppState& app, review::ReviewState state) {
  return review::push_review_state(app.socket, std::move(state));
}

Result<Json> push_review_feedback(AppState& app, const review::ReviewFeedback& feedback) {
  return review::push_review_feedback(app.socket, feedback);
}

Result<Json> complete_open_diff(AppState& app, const std::string& request_id,
                                const std::optional<std::string>& error) {
  return review::complete_open_diff(app.socket, request_id, error);
}

Result<Json> open_diff_listener_ready(AppState& app) {
  return review::open_diff_listener_ready(app.host, *app.delivery);
}

using Source = Record<"source", review::DiffSource, &review::decode_diff_source_arg>;
using State = Record<"state", review::ReviewState, &review::decode_review_state_arg>;
using Feedback = Record<"feedback", review::ReviewFeedback, &review::decode_review_feedback_arg>;

constexpr Command kCommands[] = {
    // Repositories and diffs.
    task<&open_repo, Str<"path">>("open_repo"),
    task<&list_recent_repos>("list_recent_repos"),
    task<&list_commits, Str<"root">, U64<"limit">, OptStr<"cursor">>("list_commits"),
    task<&list_refs, Str<"root">>("list_refs"),
    task<&detect_base_branch, Str<"root">>("detect_base_branch"),
    task<&working_tree_diff, Str<"root">>("working_tree_diff"),
    task<&commit_diff, Str<"root">, Str<"rev">>("commit_diff"),
    task<&range_diff, Str<"root">, Str<"base">, Str<"head">>("range_diff"),
    // The working-tree watcher: a set-up walks the whole tree, off the event loop.
    watch_task<&watch_working_tree, Str<"root">>("watch_working_tree"),
    loop<&unwatch_working_tree, Str<"root">>("unwatch_working_tree"),
    // The review exchange.
    task<&review::list_review_comments, Str<"repo">, Source>("list_review_comments"),
    task<&push_review_state, State>("push_review_state"),
    task<&push_review_feedback, Feedback>("push_review_feedback"),
    task<&complete_open_diff, Str<"requestId">, OptStr<"error">>("complete_open_diff"),
    task<&open_diff_listener_ready>("open_diff_listener_ready"),
    // The editor starts without being waited for, so it runs on the event loop.
    loop<&agents::open_in_editor, Str<"root">, Str<"path">>("open_in_editor"),
    // Neovim runs for up to 5 s: on the agents' pool, so the window keeps answering.
    agent_task<&agents::detect_nvim>("detect_nvim"),
    agent_task<&agents::list_nvim_colorschemes_command>("list_nvim_colorschemes"),
    agent_task<&agents::import_nvim_theme, Str<"name">>("import_nvim_theme"),
    // Agent setup: the rows that run claude or codex share that pool.
    agent_task<&agents::agent_status>("agent_status"),
    task<&agents::agent_sidecar_path>("agent_sidecar_path"),
    agent_task<&agents::agent_connect>("agent_connect"),
    agent_task<&agents::agent_disconnect>("agent_disconnect"),
    agent_task<&agents::agent_uninstall>("agent_uninstall"),
    agent_task<&agents::codex_status>("codex_status"),
    agent_task<&agents::codex_connect>("codex_connect"),
    agent_task<&agents::codex_disconnect>("codex_disconnect"),
    task<&agents::claude_command_status>("claude_command_status"),
    agent_task<&agents::claude_command_install>("claude_command_install"),
    agent_task<&agents::claude_command_replace>("claude_command_replace"),
    task<&agents::claude_command_uninstall>("claude_command_uninstall"),
    task<&agents::claude_skill_status>("claude_skill_status"),
    agent_task<&agents::claude_skill_install>("claude_skill_install"),
    agent_task<&agents::claude_skill_replace>("claude_skill_replace"),
    task<&agents::claude_skill_uninstall>("claude_skill_uninstall"),
    task<&agents::sync_agent_skills>("sync_agent_skills"),
};

// Names of other lengths are refused before any comparison.
constexpr auto kNameLengths = [] {
  std::size_t lo = SIZE_MAX, hi = 0;
  for (const auto& c : kCommands) {
    lo = std::min(lo, c.name.size());
    hi = std::max(hi, c.name.size());
  }
  return std::pair{lo, hi};
}();

}  // namespace

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const auto& c : kCommands) names.push_back(c.name);
  return names;
}

const Command* find_command(std::string_view name) {
  if (name.size() < kNameLengths.first || name.size() > kNameLengths.second) return nullptr;
  for (const auto& c : kCommands)
    if (c.name.size() == name.size() && std::memcmp(c.name.data(), name.data(), name.size()) == 0)
      return &c;
  return nullptr;
}

}  // namespace tavro::commands
