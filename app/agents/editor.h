#pragma once
// Opening a file of the diff in the person's editor.
#include <string>
#include <vector>

#include "core/platform/result.h"

namespace tavro::agents {

struct EditorAttempt {
  std::string program;
  std::vector<std::string> args;
};

// EDITOR's words plus the target, then `code`, then `xdg-open`.
std::vector<EditorAttempt> editor_attempts(const std::string& target);
std::string editor_target(const std::string& root, const std::string& path);

// Starts the first attempt that can be started and does not wait for it.
Status<> spawn_editor(const std::string& root, const std::string& path);

}  // namespace tavro::agents
