#pragma once
// The sidecar's command line and the identity of its agent session.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro::mcp {

inline constexpr const char* kVersionLine = "tavro-mcp 0.1.0\n";

// True when any argument is exactly "--version" or "-V", wherever it stands.
bool wants_version(const std::vector<std::string>& args);

// The socket path from the first of `--socket-path PATH`, `-s PATH` or
// `--socket-path=PATH`; none when the first such option has no value.
std::optional<std::string> socket_path_arg(const std::vector<std::string>& args);

// CLAUDE_CODE_SESSION_ID when set and not empty, else 32 random hex digits
// (or "pid-<pid>-<nanos hex>" when the random generator fails).
std::string resolve_session_id();

// The nearest folder from `dir` upward that holds a `.git` entry (a file
// counts, a broken link does not), as text.
std::optional<std::string> repo_root_above(const std::filesystem::path& dir);

// repo_root_above() of the canonical current directory.
std::optional<std::string> cwd_repo_root();

}  // namespace tavro::mcp
