/*
 * Finds the helper program by running candidate files and checking what they answer. An
 * executable's path is turned into an ordered list of places, each is probed in turn, and the
 * first that answers correctly wins; otherwise the error names the places tried. Results are not
 * cached, so each lookup probes afresh, while the program's own path is read only once.
 */
#include "app/agents/sidecar.h"

#include <sys/stat.h>

#include <chrono>

#include "app/agents/files.h"
#include "app/agents/text.h"
#include "core/platform/process.h"
#include "core/platform/utf8.h"

namespace tavro::agents {
namespace {

#if defined(__aarch64__)
constexpr const char* kTargetTriple = "aarch64-unknown-linux-gnu";
#else
constexpr const char* kTargetTriple = "x86_64-unknown-linux-gnu";
#endif

std::optional<fs::path> parent_of(const fs::path& p) {
  // The root's parent_path is the root itself, so without this test the climb from a shallow
  // folder would yield a bogus second candidate.
  if (!p.has_relative_path()) return std::nullopt;  // a root, or empty
  return p.parent_path();
}

bool answers_as_sidecar(const fs::path& candidate) {
  struct stat st {};
  // Spares starting a process for a path that does not exist.
  if (::stat(candidate.c_str(), &st) != 0) return false;
  process::Command cmd;
  cmd.program = candidate.string();
  cmd.args = {"--version"};
  cmd.timeout = std::chrono::seconds(5);
  auto r = process::run(cmd);
  // A candidate that prints the right name but exits with a failure is still refused.
  if (!r || !r->success()) return false;
  return trim_start(utf8::lossy(r->out)).starts_with("tavro-mcp");
}

// Recorded when the program starts: once an update has replaced the file,
// the link names it "(deleted)".
const Result<fs::path> kAppExecutable = []() -> Result<fs::path> {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(format("cannot locate app executable: {}", {ec.message()}));
  return exe;
}();

}  // namespace

const char* sidecar_target_triple() { return kTargetTriple; }

std::vector<fs::path> sidecar_candidates(const fs::path& exe) {
  std::vector<fs::path> out;
  auto folder = parent_of(exe);
  if (!folder) return out;
  out.push_back(*folder / "tavro-mcp");
  // For /proj/build/bin/tavro_app the climb passes /proj/build and reaches /proj, giving
  // /proj/binaries; for /opt/tavro_app it ends at the root and adds nothing.
  if (auto up = parent_of(*folder)) {
    if (auto up2 = parent_of(*up)) out.push_back(*up2 / "binaries" / (std::string("tavro-mcp-") + kTargetTriple));
  }
  return out;
}

Result<fs::path> locate_sidecar_for(const fs::path& exe) {
  auto candidates = sidecar_candidates(exe);
  std::string looked;
  for (const auto& c : candidates) {
    if (answers_as_sidecar(c)) return c;
    if (!looked.empty()) looked += ", ";
    looked += files::display(c);
  }
  return fail(format("tavro-mcp sidecar not found (looked at {}). In development, run scripts/build-sidecar.sh first.",
                     {looked}));
}

Result<fs::path> locate_sidecar() {
  if (!kAppExecutable) return fail(kAppExecutable.error());
  return locate_sidecar_for(kAppExecutable.value());
}

Result<std::string> sidecar_path_string() {
  auto path = locate_sidecar();
  if (!path) return fail(path.error());
  return files::display(path.value());
}

}  // namespace tavro::agents
