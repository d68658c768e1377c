#pragma once
// Test helpers: a temporary world (HOME, XDG folders, CLAUDE_CONFIG_DIR, PATH)
// and small fake programs written as shell scripts.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tavro::agents::testing {

namespace fs = std::filesystem;

inline void write_file(const fs::path& p, const std::string& bytes, mode_t mode = 0644) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(p.c_str(), mode);
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Sets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~EnvVar() { set(old_); }
  void set(const std::optional<std::string>& v) {
    if (v) ::setenv(name_.c_str(), v->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Stand-ins for the real tools: they keep their registration in FAKE_STATE
// and answer as the real ones do. A file `<name>.override` in FAKE_STATE is
// sourced first, so a test can change one answer (and `exit` early).
inline const char* kFakeClaude = R"sh(reg="$FAKE_STATE/claude-registered"
[ -f "$FAKE_STATE/claude.override" ] && . "$FAKE_STATE/claude.override"
case "$1" in
  --version) echo "2.0.14 (Claude Code)"; exit 0;;
  mcp)
    case "$2" in
      list)
        if [ -f "$reg" ]; then
          echo "Checking MCP server health..."; echo; echo "tavro: $(cat "$reg")  - ✓ Connected"
        else
          echo "No MCP servers configured. Use \`claude mcp add\` to add a server."
        fi
        exit 0;;
      add)
        if [ -f "$reg" ]; then echo "MCP server tavro already exists in user config" >&2; exit 1; fi
        printf '%s' "$6" > "$reg"; echo "Added stdio MCP server tavro with command: $6  to user config"; exit 0;;
      remove)
        if [ -f "$reg" ]; then rm "$reg"; echo "Removed MCP server tavro from user config"; exit 0; fi
        echo "No user-scoped MCP server found with name: tavro" >&2; exit 1;;
    esac;;
esac
echo "error: unknown command" >&2
exit 1)sh";

inline const char* kFakeCodex = R"sh(reg="$FAKE_STATE/codex-registered"
[ -f "$FAKE_STATE/codex.override" ] && . "$FAKE_STATE/codex.override"
case "$1" in
  --version) echo "codex-cli 0.46.0"; exit 0;;
  mcp)
    case "$2" in
      list)
        if [ -f "$reg" ]; then
          printf 'Name   Command  Args  Env\ntavro  %s  -     -\n' "$(cat "$reg")"
        else
          echo "No MCP servers configured yet. Try \`codex mcp add my-tool -- my-command\`."
        fi
        exit 0;;
      add) printf '%s' "$5" > "$reg"; echo "Added global MCP server 'tavro'."; exit 0;;
      remove)
        if [ -f "$reg" ]; then rm "$reg"; echo "Removed global MCP server 'tavro'."; exit 0; fi
        echo "Error: No MCP server named 'tavro' found." >&2; exit 1;;
    esac;;
esac
exit 1)sh";

// A fresh folder tree with HOME, the XDG folders and CLAUDE_CONFIG_DIR in it,
// and PATH set to its own bin folder (where fakes go) followed by `extra_path`.
class World {
 public:
  explicit World(const std::string& extra_path = "") {
    std::string tmpl = std::string(TAVRO_BINARY_DIR) + "/agents-test-XXXXXX";
    root = fs::path(::mkdtemp(tmpl.data()));
    home = root / "home";
    bin = root / "bin";
    state = root / "state";
    for (const auto& d : {home, bin, state, root / "xdg-config", root / "xdg-data", root / "xdg-cache",
                          root / "xdg-state"})
      fs::create_directories(d);
    claude_dir = home / ".claude";
    std::string path = bin.string();
    if (!extra_path.empty()) path += ":" + extra_path;
    vars_.emplace_back("HOME", home.string());
    vars_.emplace_back("USERPROFILE", std::nullopt);
    vars_.emplace_back("CLAUDE_CONFIG_DIR", claude_dir.string());
    vars_.emplace_back("XDG_CONFIG_HOME", (root / "xdg-config").string());
    vars_.emplace_back("XDG_DATA_HOME", (root / "xdg-data").string());
    vars_.emplace_back("XDG_CACHE_HOME", (root / "xdg-cache").string());
    vars_.emplace_back("XDG_STATE_HOME", (root / "xdg-state").string());
    vars_.emplace_back("EDITOR", std::nullopt);
    vars_.emplace_back("PATH", path);
    vars_.emplace_back("FAKE_STATE", state.string());
    vars_.emplace_back("FAKE_LOG", (state / "calls.log").string());
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A fake program: logs "name [arg] [arg]..." to FAKE_LOG, then runs `body`.
  fs::path fake(const std::string& name, const std::string& body, const fs::path& dir = {}) const {
    fs::path p = (dir.empty() ? bin : dir) / name;
    write_file(p,
               "#!/bin/sh\n"
               "PATH=/usr/bin:/bin\n"
               "{ printf '%s' \"" + name + "\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> \"$FAKE_LOG\"\n" +
                   body + "\n",
               0755);
    return p;
  }

  // Changes one answer of a fake tool (see kFakeClaude).
  void override_tool(const std::string& name, const std::string& snippet) const {
    write_file(state / (name + ".override"), snippet + "\n");
  }

  // The logged calls, one line each.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::istringstream in(read_file(state / "calls.log"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void clear_calls() const { fs::remove(state / "calls.log"); }

  // Waits up to five seconds for a detached program to log a call.
  std::vector<std::string> wait_for_calls(size_t n) const {
    for (int i = 0; i < 500; ++i) {
      auto c = calls();
      if (c.size() >= n) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return calls();
  }

  fs::path root, home, bin, state, claude_dir;

 private:
  std::deque<EnvVar> vars_;
};

}  // namespace tavro::agents::testing
