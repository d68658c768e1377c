#pragma once
// Real Git repositories in temporary folders, built with the `git` command.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::testing {

// A temporary folder removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `git` with a clean configuration (no user or system config, fixed
// identity, commit dates that increase by one second per commit).
class GitRepo {
 public:
  // `git init` in a fresh folder `name` under a temporary folder.
  explicit GitRepo(std::string_view name = "repo", bool bare = false);

  // `git clone` of this repository into a fresh temporary folder.
  GitRepo clone(std::string_view name = "clone") const;

  GitRepo(GitRepo&&) = default;

  const std::filesystem::path& dir() const { return dir_; }
  // The work-tree root as libgit2 reports it: absolute, ending in "/".
  std::string root() const { return dir_.string() + "/"; }

  // Runs git in the repository; throws with git's stderr on failure. Returns
  // stdout with the trailing line feed removed.
  std::string git(const std::vector<std::string>& args) const;
  std::string git(std::initializer_list<std::string> args) const { return git(std::vector<std::string>(args)); }

  void write(const std::string& rel, std::string_view content) const;
  void remove(const std::string& rel) const;
  // `git add -A` and a commit; returns the new commit's id.
  std::string commit_all(const std::string& message);
  // A commit of the index as it stands, with one git run (for long histories).
  void commit_index(const std::string& message);

  // Two lines of work from the commit checked out: `on_branch`'s changes
  // committed on a new branch `branch`, then `here`'s on the branch checked
  // out before, which stays checked out.
  void diverge(const std::string& branch, const std::function<void()>& on_branch, const std::function<void()>& here);

  // A sibling folder of the repository in the same temporary folder.
  std::filesystem::path sibling(std::string_view name) const { return temp_->path() / name; }

 private:
  struct CloneTag {};
  GitRepo(CloneTag, const GitRepo& source, std::string_view name);

  std::unique_ptr<TempDir> temp_;
  std::filesystem::path dir_;
  int clock_ = 0;
};

}  // namespace tavro::testing
