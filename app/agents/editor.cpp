/*
 * Opens a file by trying a list of programs in order until one starts. The target path is built
 * once, then each attempt is spawned detached; a failed start moves on to the next attempt, and
 * what the editor does after starting is not looked at.
 */
#include "app/agents/editor.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/agents/text.h"
#include "core/platform/process.h"
#include "core/platform/utf8.h"

namespace tavro::agents {
namespace {

constexpr const char* kOpener = "xdg-open";

// The desktop opener would run a program or a launcher: those are refused.
bool opener_would_execute(const std::string& target) {
  if (target.ends_with(".desktop")) return true;
  // stat follows links, so a link to a program counts as the program. The regular-file test
  // matters because folders usually carry execute bits too.
  struct stat st {};
  return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::string editor_target(const std::string& root, const std::string& path) {
  return utf8::lossy((std::filesystem::path(root) / path).native());
}

std::vector<EditorAttempt> editor_attempts(const std::string& target) {
  std::vector<EditorAttempt> out;
  // An EDITOR that is not valid UTF-8 or holds no words adds no attempt.
  if (const char* editor = std::getenv("EDITOR"); editor && utf8::valid(editor)) {
    auto words = agents::words(editor);
    if (!words.empty()) {
      EditorAttempt a{std::string(words.front()), {words.begin() + 1, words.end()}};
      a.args.push_back(target);
      out.push_back(std::move(a));
    }
  }
  out.push_back({"code", {target}});
  out.push_back({kOpener, {target}});
  return out;
}

Status<> spawn_editor(const std::string& root, const std::string& path) {
  const std::string target = editor_target(root, path);
  std::string last_failure;
  for (const auto& attempt : editor_attempts(target)) {
    // Compared by program name, so an EDITOR of plain xdg-open is refused as well.
    if (attempt.program == kOpener && opener_would_execute(target)) {
      last_failure = attempt.program + ": refusing to open an executable file";
      continue;
    }
    process::Command cmd;
    cmd.program = attempt.program;
    cmd.args = attempt.args;
    // The editor's streams are ours, so an editor that runs in the terminal
    // the program was started from can use it.
    auto started = process::spawn_detached(cmd, process::Streams::Inherit);
    if (started) return Ok{};
    last_failure = attempt.program + ": " + started.error();
  }
  // Just the last attempt's failure is reported; the list always holds two entries, so there is
  // one.
  return fail("could not open editor (" + last_failure + ")");
}

}  // namespace tavro::agents
