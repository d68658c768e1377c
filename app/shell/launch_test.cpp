/*
 * Checks the start-up decisions against made-up environments, so no test depends on the real
 * variables or on the machine's GPU. env_of turns a map into the lookup that parse_launch and
 * paint_on_cpu take, and the cases then compare the parsed flag, the refusal text or the painting
 * choice.
 */
#include "app/shell/launch.h"

#include <gtest/gtest.h>

#include <map>

namespace tavro::shell {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The map is captured by value because the lookup outlives env_of's parameter.
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

TEST(Launch, AutomationOnlyWithTheFlag) {
  // The same kind of address is refused under --automation; without the flag the variables are not
  // even looked up.
  auto plain = parse_launch({"--other"}, env_of({{"WEBKIT_INSPECTOR_SERVER", "10.0.0.5:2222"}}));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->automation);  // the variable is cleared, not obeyed
  auto automated = parse_launch({"--automation"}, env_of({{"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:2222"}}));
  ASSERT_TRUE(automated);
  EXPECT_TRUE(automated->automation);
  EXPECT_EQ(automated->args, std::vector<std::string>{"--automation"});
}

TEST(Launch, AutomationRefusesANonLoopbackInspectorServer) {
  for (const char* addr : {"0.0.0.0:2222", "10.0.0.5:2222", "192.168.1.2:1", "[::]:2222", "example.com:80",
                           "127.0.0.1.evil.com:1", "128.0.0.1:5"}) {
    auto r = parse_launch({"--automation"}, env_of({{"WEBKIT_INSPECTOR_SERVER", addr}}));
    ASSERT_FALSE(r) << addr;
    EXPECT_NE(r.error().find("non-loopback"), std::string::npos);
  }
  auto http = parse_launch({"--automation"}, env_of({{"WEBKIT_INSPECTOR_HTTP_SERVER", "0.0.0.0:9000"}}));
  EXPECT_FALSE(http);
  for (const char* addr : {"127.0.0.1:2222", "127.1.2.3:1", "localhost:4000", "[::1]:2222"})
    EXPECT_TRUE(is_loopback_server_address(addr)) << addr;
}

TEST(Launch, PaintsOnTheProcessorOnlyWithoutAGpuAndWithoutTheUsersChoice) {
  struct Case {
    bool render_node;
    std::map<std::string, std::string> vars;
    bool cpu;
  };
  // Only the first case has neither a render node nor the variable, so only it expects processor
  // painting.
  for (const auto& [render_node, vars, cpu] : std::vector<Case>{
           {false, {}, true},
           {true, {}, false},
           // The user's own setting stands, whatever it says.
           {false, {{kCpuPaintingVariable, "0"}}, false},
           {true, {{kCpuPaintingVariable, "1"}}, false},
       })
    EXPECT_EQ(paint_on_cpu(env_of(vars), render_node), cpu) << render_node << " " << vars.size();
}

}  // namespace
}  // namespace tavro::shell
