/*
 * Builds throwaway Git repositories for tests by running the real `git` command in a temporary
 * folder that goes away with the fixture. File contents are changed directly on disk, while
 * commits, branches and clones go through one runner that sets identity, dates and configuration
 * for each run. The commit helpers advance a counter before they run git, and the runner turns
 * that counter into the commit's date. A failure on the way is thrown, so a test stops at the step
 * that broke.
 */
#include "core/testing/git_fixture.h"

#include <git2.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "core/git_handle.h"
#include "core/platform/folders.h"
#include "core/platform/process.h"

namespace tavro::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (folders::temp_folder() / "tavro-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and `pattern`
  // holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Links are resolved here so that dir() can match the resolved paths Git reports: on macOS the
  // temporary folder lies behind a link.
  path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
  // With an error code a failed removal is ignored; a throw from a destructor would end the test
  // program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// libgit2 must not read the developer's own configuration either.
void isolate_libgit2(const fs::path& empty) {
  core::ensure_libgit2();
  // These search paths are global to the process, so each new fixture points them at its own
  // folder.
  for (int level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL})
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, empty.c_str());
}

}  // namespace

GitRepo::GitRepo(std::string_view name, bool bare) : temp_(std::make_unique<TempDir>()) {
  isolate_libgit2(temp_->path());
  dir_ = temp_->path() / name;
  fs::create_directories(dir_);
  std::vector<std::string> args{"init", "-q", "-b", "main"};
  if (bare) args.push_back("--bare");
  // Git runs inside dir_, so the folder has to exist by now.
  git(args);
}

GitRepo::GitRepo(CloneTag, const GitRepo& source, std::string_view name) : temp_(std::make_unique<TempDir>()) {
  isolate_libgit2(temp_->path());
  dir_ = temp_->path() / name;
  // The source runs the command, because the clone's own folder exists only once git has made it.
  source.git({"clone", "-q", source.dir().string(), dir_.string()});
}

GitRepo GitRepo::clone(std::string_view name) const { return GitRepo(CloneTag{}, *this, name); }

std::string GitRepo::git(const std::vector<std::string>& args) const {
  process::Command cmd;
  cmd.program = "git";
  cmd.args = args;
  cmd.cwd = dir_;
  // After the first commit_all clock_ is 1, which gives "1700000001 +0000".
  const std::string date = std::to_string(1700000000 + clock_) + " +0000";
  cmd.env = {{"GIT_CONFIG_GLOBAL", "/dev/null"},   {"GIT_CONFIG_NOSYSTEM", "1"},
             {"GIT_AUTHOR_NAME", "Ada"},           {"GIT_AUTHOR_EMAIL", "ada@example.com"},
             {"GIT_COMMITTER_NAME", "Ada"},        {"GIT_COMMITTER_EMAIL", "ada@example.com"},
             {"GIT_AUTHOR_DATE", date},            {"GIT_COMMITTER_DATE", date},
             {"HOME", temp_->path().string()},     {"XDG_CONFIG_HOME", temp_->path().string()}};
  auto out = process::run(cmd);
  if (!out) throw std::runtime_error("git: " + out.error());
  if (!out->success()) {
    std::string line = "git";
    for (const auto& a : args) line += " " + a;
    throw std::runtime_error(line + " failed: " + out->err);
  }
  std::string text = out->out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void GitRepo::write(const std::string& rel, std::string_view content) const {
  fs::path p = dir_ / rel;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

void GitRepo::remove(const std::string& rel) const { fs::remove_all(dir_ / rel); }

std::string GitRepo::commit_all(const std::string& message) {
  ++clock_;
  git({"add", "-A"});
  git({"commit", "-q", "--allow-empty", "-m", message});
  return git({"rev-parse", "HEAD"});
}

}  // namespace tavro::testing

namespace tavro::testing {

void GitRepo::commit_index(const std::string& message) {
  ++clock_;
  git({"commit", "-q", "--allow-empty", "-m", message});
}

void GitRepo::diverge(const std::string& branch, const std::function<void()>& on_branch,
                      const std::function<void()>& here) {
  // A branch must be checked out: on a detached HEAD this name is empty and there is nothing to
  // return to.
  const std::string current = git({"branch", "--show-current"});
  git({"checkout", "-q", "-b", branch});
  on_branch();
  commit_all("on " + branch);
  git({"checkout", "-q", current});
  here();
  commit_all("on " + current);
}

}  // namespace tavro::testing
