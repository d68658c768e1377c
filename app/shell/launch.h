#pragma once
// How the program was started: its command line, the recorded executable for
// restarts, and whether WebKit automation (WebDriver) may drive the window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/result.h"

namespace tavro::shell {

struct Launch {
  std::string executable;          // /proc/self/exe at start
  std::vector<std::string> args;   // argv[1..], as given
  bool automation = false;         // only with --automation
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Reads the command line. With --automation, WebKit's inspector server
// variables must name a loopback address; otherwise start-up is refused.
Result<Launch> parse_launch(const std::vector<std::string>& args, const EnvLookup& env);

// In automation mode only, tests may supply settings the window cannot take
// from WebDriver (dialog answers, a loopback update source) through the
// environment; nullopt otherwise.
std::optional<std::string> test_setting(const Launch& launch, const char* name);

// True for "127.x.x.x:PORT", "localhost:PORT" and "[::1]:PORT".
bool is_loopback_server_address(const std::string& address);

// WebKit paints pages with Skia on the GPU by default. Without one, Mesa's
// software GL compiles every shader with LLVM and rasterises on the processor,
// which costs several times Skia's own processor painting (a 5,000-line file
// drawn: about 2.5 s of painting-thread time against 0.2 s). So where no GPU
// render node exists, and the user has not chosen, WebKit paints on the processor.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
bool paint_on_cpu(const EnvLookup& env, bool has_gpu_render_node);

// Whether /dev/dri holds a render node (renderD*).
bool has_gpu_render_node();

// The inspector server variables WebKit reads; cleared outside automation so
// no remote inspector ever starts.
inline constexpr const char* kInspectorVariables[] = {"WEBKIT_INSPECTOR_SERVER",
                                                      "WEBKIT_INSPECTOR_HTTP_SERVER"};

}  // namespace tavro::shell
