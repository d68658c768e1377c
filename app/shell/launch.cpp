/*
 * Turns the command line and environment into start-up decisions. parse_launch sets the automation
 * flag, and test_setting checks it before reading the environment, so a default Launch yields no
 * settings. The loopback check guards the inspector variables, while the painting choice takes its
 * GPU answer as an argument and depends on neither.
 */
#include "app/shell/launch.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavro::shell {

std::optional<std::string> test_setting(const Launch& launch, const char* name) {
  if (!launch.automation) return std::nullopt;
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

bool is_loopback_server_address(const std::string& address) {
  std::string host;
  if (address.starts_with('[')) {
    auto close = address.find(']');
    if (close == std::string::npos) return false;
    host = address.substr(1, close - 1);
    return host == "::1" && address.size() > close + 1 && address[close + 1] == ':';
  }
  auto colon = address.rfind(':');
  host = address.substr(0, colon);
  if (host == "localhost") return true;
  // 127.0.0.0/8 in dotted-quad form only.
  int parts = 0;
  size_t pos = 0;
  while (pos <= host.size()) {
    auto dot = host.find('.', pos);
    auto part = host.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    // At most three digits reach std::stoi, so it can neither throw nor overflow.
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit)) return false;
    int v = std::stoi(part);
    if (v > 255 || (parts == 0 && v != 127)) return false;
    ++parts;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  // Short forms fail here: 127.1 ends the loop with two parts.
  return parts == 4;
}

Result<Launch> parse_launch(const std::vector<std::string>& args, const EnvLookup& env) {
  Launch launch;
  launch.args = args;
  launch.automation = std::find(args.begin(), args.end(), "--automation") != args.end();
  if (launch.automation) {
    for (const char* name : kInspectorVariables) {
      auto value = env(name);
      // An unset or empty variable passes; one bad value refuses the whole start.
      if (value && !value->empty() && !is_loopback_server_address(*value))
        return fail("refusing to start: " + std::string(name) + " names a non-loopback address (" + *value + ")");
    }
  }
  return launch;
}

bool paint_on_cpu(const EnvLookup& env, bool has_gpu_render_node) {
  // Presence alone counts as the user's choice, so even "0" gives false.
  return !has_gpu_render_node && !env(kCpuPaintingVariable);
}

bool has_gpu_render_node() {
  std::error_code ec;
  // A /dev/dri that cannot be opened sets ec, which skips the loop and gives false instead of
  // throwing.
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace tavro::shell
