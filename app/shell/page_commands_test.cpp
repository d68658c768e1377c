// Every command name the page sends exists on the native side: the program's
// own commands in the command table, the framework's among the permission
// keys this platform builds. The names are read out of the UI's sources and
// the bridge's page script, so a name misspelt on either side fails here
// instead of in a user's window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/commands/dispatch.h"
#include "app/shell/bridge_script.h"
#include "app/shell/permissions.h"

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

struct Sent {
  Names commands;  // the program's own
  Names plugins;   // `plugin:…|…`
};

// Own commands: the literal first argument of call(…), nothing(…) or
// invoke(…). Framework commands: any `plugin:x|y` literal, since the page
// script picks one into a variable before it invokes it.
void read_names(const std::string& source, Sent& sent) {
  static const std::regex call(R"re(\b(?:call|nothing|invoke)\s*(?:<[^>(]*>)?\(\s*["'`]([a-z_]+)["'`])re");
  static const std::regex plugin(R"re(["'`](plugin:[a-z_]+\|[a-z_]+)["'`])re");
  for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
    sent.commands.insert((*it)[1]);
  for (std::sregex_iterator it(source.begin(), source.end(), plugin), end; it != end; ++it)
    sent.plugins.insert((*it)[1]);
}

// The UI's sources that reach the back end: everything under ui/src except
// tests and their fakes.
Sent names_in_ui() {
  Sent sent;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(TAVRO_SOURCE_DIR) / "ui" / "src")) {
    const fs::path& p = entry.path();
    std::string name = p.filename().string();
    if (!entry.is_regular_file() || (p.extension() != ".ts" && p.extension() != ".tsx")) continue;
    if (name.find(".test.") != std::string::npos || p.parent_path().filename() == "testing") continue;
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    read_names(text.str(), sent);
  }
  read_names(kPageScript, sent);
  return sent;
}

Names unknown_commands(const Names& sent) {
  Names out;
  for (const auto& n : sent)
    if (!commands::is_command(n)) out.insert(n);
  return out;
}

Names unbuilt_plugins(const Names& sent) {
  Names out;
  for (const auto& n : sent)
    if (check_permission(n) != Permission::granted) out.insert(n);
  return out;
}

TEST(PageCommands, ReadsNamesAndFindsMisspeltOnes) {
  Sent sent;
  read_names(R"(
    listRefs: (root) => call("list_ref", { root }),
    agentConnect: () => nothing('agent_connect'),
    const found = await call<UpdateFound | null>("plugin:updater|chek");
    const cmd = detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    ipc.invoke(cmd, { label: 'main' });
  )",
             sent);
  EXPECT_EQ(sent.commands, (Names{"list_ref", "agent_connect"}));
  EXPECT_EQ(unknown_commands(sent.commands), Names{"list_ref"});
  EXPECT_EQ(unbuilt_plugins(sent.plugins), Names{"plugin:updater|chek"});
}

TEST(PageCommands, EveryNameThePageSendsExists) {
  Sent sent = names_in_ui();
  EXPECT_EQ(unknown_commands(sent.commands), Names{}) << "sent by the UI, missing from the command table";
  EXPECT_EQ(unbuilt_plugins(sent.plugins), Names{}) << "sent by the UI, not built by the bridge";
}

// The other way round: the UI calls every command but agent_uninstall and
// every framework command the bridge builds. A row renamed in the table, or a
// reading of the sources that finds nothing, fails here.
TEST(PageCommands, ThePageSendsEveryCommandItNeeds) {
  Sent sent = names_in_ui();
  Names never_sent;
  for (std::string_view n : commands::command_names())
    if (n != "agent_uninstall" && !sent.commands.count(std::string(n))) never_sent.insert(std::string(n));
  for (std::string_view k : permission_keys())
    if (check_permission(k) == Permission::granted && !sent.plugins.count(std::string(k)))
      never_sent.insert(std::string(k));
  EXPECT_EQ(never_sent, Names{});
}

}  // namespace
}  // namespace tavro::shell
