#include "app/shell/run.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/dispatch.h"
#include "core/platform/fatal.h"
#include "app/commands/startup.h"
#include "app/shell/app.h"
#include "app/shell/install.h"

namespace tavro::shell {

namespace {
std::string self_executable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// An update killed between replacing tavro-mcp and tavro_app is completed (or
// rolled back) before anything else runs; when that put a new tavro_app in
// place, the program starts over as it.
void finish_cut_off_update(const std::string& executable, char** argv) {
  if (executable.empty()) return;
  auto recovered = recover_install_at_start(std::filesystem::path(executable).parent_path());
  if (!recovered) {
    std::fprintf(stderr, "tavro: the interrupted update could not be finished: %s\n", recovered.error().c_str());
    return;
  }
  if (!recovered->app_replaced) return;
  ::execv(executable.c_str(), argv);
  std::fprintf(stderr, "tavro: restart into the updated %s failed: %s\n", executable.c_str(), std::strerror(errno));
}

}  // namespace

[[noreturn]] void run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const EnvLookup env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto launch = parse_launch(args, env);
  if (!launch) tavro::fatal(launch.error());
  launch->executable = self_executable();
  finish_cut_off_update(launch->executable, argv);
  if (!launch->automation)
    for (const char* name : kInspectorVariables) ::unsetenv(name);
  // Before WebKit starts the web process, which inherits the environment.
  if (paint_on_cpu(env, has_gpu_render_node())) ::setenv(kCpuPaintingVariable, "1", 0);

  Builder builder(*launch);
  builder.plugin(Plugin::dialog).plugin(Plugin::opener).plugin(Plugin::updater).plugin(Plugin::process);
  // The managed state: watcher registry, review state (opens the inbox; a
  // failure ends the program with status 101), open-diff delivery.
  std::unique_ptr<commands::AppState> state = commands::start_app_state(builder.host());
  // Tests show a refused answer with a small limit instead of hundreds of MiB.
  if (auto limit = test_setting(*launch, "TAVRO_TEST_ANSWER_LIMIT"))
    state->answer_limit = std::strtoull(limit->c_str(), nullptr, 10);
  builder.invoke_handler([&state](std::string_view name, Json args, CommandReply reply) {
    return commands::dispatch_command(*state, name, std::move(args), std::move(reply));
  });
  builder.setup([&state](App&) { commands::run_setup_hook(*state); });
  AppContext context = build_context_on_thread();
  int status = builder.run(std::move(context));
  // The loop has ended with the window: nothing queued may start now, and the
  // process ends at once instead of waiting for calls still running (a
  // claude run can take a minute).
  state->drop_pending_work();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace tavro::shell
