// tavro-cmd end to end: the built program on real repositories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/process.h"
#include "core/testing/git_fixture.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const std::string kProgram = std::string(TAVRO_BINARY_DIR) + "/bin/tavro-cmd";

// tavro-cmd as a child with pipes on all three standard streams, so a test
// can talk to it line by line.
class Session {
 public:
  // Throws if a pipe or the child cannot be made, so a Session that exists has a started program
  // behind it.
  explicit Session(const std::vector<std::string>& env) {
    ::signal(SIGPIPE, SIG_IGN);  // writing to a child that already ended
    int in[2], out[2], err[2];
    // With close-on-exec the child keeps just the three duplicates made below. If it inherited
    // in[1], it would hold its own input open and never see the end of it.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    // The given variables replace inherited ones of the same name (the
    // first of two equal names would win).
    std::vector<std::string> vars = env;
    // Compares names up to and including the equals sign, so "HOME=" matches HOME=/tmp/x but not
    // HOMEDIR=/y.
    for (char** e = environ; *e; ++e) {
      std::string_view v = *e;
      bool replaced = false;
      for (const auto& mine : env)
        replaced |= v.substr(0, v.find('=') + 1) == std::string_view(mine).substr(0, mine.find('=') + 1);
      if (!replaced) vars.emplace_back(v);
    }
    // The pointers are taken once `vars` is complete, since growing the vector could move the
    // strings they point into. The array has to end in a null pointer.
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string prog = kProgram;
    char* argv[] = {prog.data(), nullptr};
    // posix_spawn returns the error number itself and not -1, hence the comparison with zero.
    if (posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv, envp.data()) != 0) throw std::runtime_error("spawn");
    // The parent then drops its copies of the child's ends. If it kept out[1], a read on out_
    // would never reach end of file after the child exits.
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  // The input is closed first, because the program runs until its input ends and waiting earlier
  // would hang. After an explicit wait() pid_ is -1, so the child is not reaped twice.
  ~Session() {
    close_input();
    if (pid_ > 0) wait();
    ::close(out_);
    ::close(err_);
  }

  // With SIGPIPE ignored, writing to a child that has ended fails the assertion here and does not
  // kill the test program.
  void send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(::write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  // May be called again: the tests close the input themselves and the destructor does it once
  // more.
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // The next stdout line, or none after `timeout`.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 10s) {
    // One deadline covers the whole call, so output trickling in without a line break cannot
    // extend the wait.
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // One read can bring several lines; the ones left in buf_ are handed out before the pipe is
      // polled again.
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      // End of file, a read error and a timeout all look like "no line" to the caller. An
      // unfinished line stays in buf_.
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Sends one call and returns its answer line, skipping event lines.
  std::string call(const std::string& line) {
    // The first line that is not an event is taken as the answer, so no earlier call may still be
    // unanswered. The 10 s limit applies to each line awaited and not to the whole call.
    send(line);
    for (;;) {
      auto l = this->line();
      if (!l) return "(no answer)";
      if (l->rfind("EVENT ", 0) != 0) return *l;
      events_.push_back(*l);
    }
  }

  // Exit status after the child ended, and everything on stderr.
  int wait() {
    // The input has to be closed beforehand unless the program ends by itself. Standard error is
    // read to its end afterwards, so stderr_text() is filled only once this has run.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    char chunk[4096];
    for (ssize_t n; (n = ::read(err_, chunk, sizeof chunk)) > 0;) err_text_.append(chunk, static_cast<std::size_t>(n));
    // Death by a signal is reported as shells do it: signal 9 gives 137, which cannot be mistaken
    // for the expected 0 or 101.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& stderr_text() const { return err_text_; }
  std::vector<std::string>& events() { return events_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string buf_, err_text_;
  std::vector<std::string> events_;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A wrong line
// records a failure and gives a null value, so the test goes on.
Json ok_value(const std::string& line) {
  EXPECT_EQ(line.rfind("OK ", 0), 0u) << line;
  if (line.rfind("OK ", 0) != 0) return nullptr;
  return Json::parse(line.substr(3));
}

class TavroCmdTest : public ::testing::Test {
 protected:
  TavroCmdTest() {
    // Data, inbox and socket all live in the temporary home, which keeps a run apart from the
    // user's own. The order matters: the start-up failure test replaces the third entry by its
    // index.
    env = {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
           "TAVRO_INBOX_PATH=" + (home.path() / "inbox.sqlite").string(),
           "TAVRO_SOCKET_PATH=" + (home.path() / "tavro.sock").string()};
    repo.write("a.txt", "one\n");
    first = repo.commit_all("first");
    repo.write("a.txt", "one\ntwo\n");
    second = repo.commit_all("second");
    // Left uncommitted: against the second commit one line is removed ("two") and one added ("2"),
    // which gives the totals of one and one checked below.
    repo.write("a.txt", "one\n2\n");
  }
  // Json keeps the order in which keys are given, so this text can also be compared directly with
  // an event's payload.
  std::string args(const Json& j) { return j.dump(); }

  tavro::testing::TempDir home;
  tavro::testing::GitRepo repo;
  std::string first, second;
  std::vector<std::string> env;
};

TEST_F(TavroCmdTest, RepositoryCommandsEventsAndErrors) {
  Session s(env);
  fs::create_directories(repo.dir() / "sub");
  // Opening a subfolder answers with the root of the repository around it.
  Json info = ok_value(s.call("open_repo " + args({{"path", (repo.dir() / "sub").string()}})));
  EXPECT_EQ(info["root"], repo.root());
  EXPECT_EQ(info["isDirty"], true);

  Json commits = ok_value(s.call("list_commits " + args({{"root", repo.root()}, {"limit", 50}})));
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0]["id"], second);
  // The cursor names the last commit already seen and is itself left out, so the page after
  // `second` holds just `first`.
  Json page = ok_value(s.call("list_commits " + args({{"root", repo.root()}, {"limit", 50}, {"cursor", second}})));
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["id"], first);

  Json diff = ok_value(s.call("working_tree_diff " + args({{"root", repo.root()}})));
  ASSERT_EQ(diff["files"].size(), 1u);
  EXPECT_EQ(diff["files"][0]["path"], "a.txt");
  EXPECT_EQ(diff["totalAdds"], 1);
  EXPECT_EQ(diff["totalDels"], 1);

  EXPECT_EQ(s.call("commit_diff " + args({{"root", repo.root()}, {"rev", "nope"}})), "ERR unknown revision 'nope'");
  // The same subfolder that open_repo accepts is refused as a `root`, which has to be the
  // repository's top.
  EXPECT_EQ(s.call("list_refs " + args({{"root", (repo.dir() / "sub").string()}})), "ERR not a git repository");
  // Command names are case-sensitive, and the name is looked up before any argument is checked.
  EXPECT_EQ(s.call("Open_repo {}"), "ERR Command Open_repo not found");
  EXPECT_EQ(s.call("list_commits {\"root\": null, \"limit\": 1}"),
            "ERR invalid args `root` for command `list_commits`: invalid type: null, expected a string");
  EXPECT_EQ(s.call("open_repo {not json"), "ERR could not read the arguments of open_repo as JSON");
  // Sent without arguments, which stand for {}. The failed calls before it added nothing to the
  // list.
  Json recent = ok_value(s.call("list_recent_repos"));
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0]["root"], repo.root());

  // A watch: one event per burst, printed on its own line.
  EXPECT_EQ(s.call("watch_working_tree " + args({{"root", repo.root()}})), "OK null");
  // Two files written back to back form the burst. The event has to come within 5 s, and the 700
  // ms of silence after it shows that the second file made no event of its own.
  repo.write("b.txt", "new\n");
  repo.write("c.txt", "new\n");
  auto event = s.line(5s);
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, "EVENT working-tree-changed " + args({{"root", repo.root()}}));
  EXPECT_FALSE(s.line(700ms)) << "a second event for one burst";

  s.close_input();
  EXPECT_EQ(s.wait(), 0);
  // This message comes from the setup hook, so finding it shows that start-up went past opening
  // the inbox; the failure test below looks for its absence.
  EXPECT_NE(s.stderr_text().find("[tavro-socket] agent socket not yet available"), std::string::npos)
      << s.stderr_text();
}

// One running program, one root given through a link: once the link points
// at another repository, the diffs and the commit list answer from that one.
TEST_F(TavroCmdTest, RootThroughALinkFollowsTheLinkWhenRepointed) {
  // The two repositories have different changed files, a.txt and b.txt, so an answer from the
  // wrong one is recognised by its path.
  tavro::testing::GitRepo other("other");
  other.write("b.txt", "other\n");
  const std::string other_commit = other.commit_all("other's only commit");
  other.write("b.txt", "other, edited\n");
  const fs::path link = home.path() / "current";
  fs::create_directory_symlink(repo.dir(), link);
  // The root is given through the link with a trailing slash, and the same text is used before and
  // after the switch.
  const std::string root = link.string() + "/";

  Session s(env);
  auto diff_paths = [&] {
    std::vector<std::string> out;
    const Json diff = ok_value(s.call("working_tree_diff " + args({{"root", root}})));
    for (const auto& f : diff["files"]) out.push_back(f["path"]);
    return out;
  };
  // An empty list gives an empty string, which then fails the comparison and does not index past
  // the end.
  auto newest = [&] {
    Json commits = ok_value(s.call("list_commits " + args({{"root", root}, {"limit", 1}})));
    return commits.empty() ? std::string() : commits[0]["id"].get<std::string>();
  };
  EXPECT_EQ(diff_paths(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(newest(), second);
  // This removes the link and not the folder it points to. The session keeps running, so anything
  // it remembered for this path, such as an opened repository, would still answer with a.txt.
  fs::remove(link);
  fs::create_directory_symlink(other.dir(), link);
  EXPECT_EQ(diff_paths(), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(newest(), other_commit);
  s.close_input();
  EXPECT_EQ(s.wait(), 0);
}

// The repositories agents leave behind, answered as git reads them: a Git
// folder kept apart, a sparse checkout, a merge stopped on a conflict, a
// shallow clone and a link made a file.
TEST_F(TavroCmdTest, RepositoriesAgentsLeaveReadAsGitReadsThem) {
  using tavro::testing::GitRepo;
  // One running program serves all five repositories, so state kept from one of them would show in
  // the next.
  Session s(env);
  auto diff_of = [&](const std::string& root) {
    return ok_value(s.call("working_tree_diff " + args({{"root", root}})));
  };
  // Flattens the hunks into strings such as "add other", so a test can compare a whole diff as one
  // list.
  auto lines_of = [](const Json& file) {
    std::vector<std::string> out;
    for (const auto& h : file["hunks"])
      for (const auto& l : h["lines"])
        out.push_back(l["kind"].get<std::string>() + " " + l["content"].get<std::string>());
    return out;
  };

  {
    SCOPED_TRACE("a Git folder inside another repository's work tree");
    const std::string work = repo.sibling("apart").string();
    // The Git folder lies inside `repo`, while the work tree beside it holds just a file pointing
    // there. Taking the Git folder's parent as the root would land in `repo` and show its history.
    repo.git({"init", "-q", "-b", "main", "--separate-git-dir=" + (repo.dir() / "apart.git").string(), work});
    repo.write("../apart/mine.txt", "mine\n");
    repo.git({"-C", work, "add", "mine.txt"});
    repo.git({"-C", work, "commit", "-q", "-m", "mine"});
    const std::string head = repo.git({"-C", work, "rev-parse", "HEAD"});
    repo.write("../apart/mine.txt", "mine, edited\n");
    Json info = ok_value(s.call("open_repo " + args({{"path", work}})));
    EXPECT_EQ(info["root"], work + "/");
    EXPECT_EQ(info["head"], head);
    Json commits = ok_value(s.call("list_commits " + args({{"root", work + "/"}, {"limit", 50}})));
    // A single commit proves the point, as `repo` itself has two.
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0]["id"], head);
    Json diff = diff_of(work + "/");
    ASSERT_EQ(diff["files"].size(), 1u);
    EXPECT_EQ(diff["files"][0]["path"], "mine.txt");
  }
  {
    SCOPED_TRACE("a sparse checkout");
    GitRepo sparse("sparse");
    sparse.write("in/a.txt", "a\n");
    sparse.write("out/b.txt", "b\n");
    sparse.commit_all("base");
    // Restricting the checkout to `in` takes out/b.txt off the disk but leaves it in the index. A
    // plain comparison with the folder would call it deleted, so the expected result is clean and
    // empty.
    sparse.git({"sparse-checkout", "set", "in"});
    EXPECT_EQ(ok_value(s.call("open_repo " + args({{"path", sparse.root()}})))["isDirty"], false);
    EXPECT_EQ(diff_of(sparse.root())["files"], Json::array());
  }
  {
    SCOPED_TRACE("a merge stopped on a conflict");
    GitRepo merging("merging");
    merging.write("f.txt", "a\nb\n");
    merging.commit_all("base");
    merging.diverge(
        "other", [&] { merging.write("f.txt", "a\nother\n"); }, [&] { merging.write("f.txt", "a\nmain\n"); });
    // git merge exits with a failure status on a conflict, and the helper turns that into an
    // exception. The conflict is what this case needs, so a merge that succeeded would be an
    // error.
    EXPECT_THROW(merging.git({"merge", "other"}), std::runtime_error);
    Json diff = diff_of(merging.root());
    ASSERT_EQ(diff["files"].size(), 1u);
    EXPECT_EQ(diff["files"][0]["status"], "modified");
    // The file is compared with HEAD, the main side: "a" and "main" are already there and count as
    // context, while the markers and the other side's line are additions.
    EXPECT_EQ(lines_of(diff["files"][0]), (std::vector<std::string>{"context a", "add <<<<<<< HEAD", "context main",
                                                                    "add =======", "add other", "add >>>>>>> other"}));
  }
  {
    SCOPED_TRACE("a shallow clone");
    const std::string work = repo.sibling("shallow").string();
    repo.git({"clone", "-q", "--depth", "1", "file://" + repo.dir().string(), work});
    Json commits = ok_value(s.call("list_commits " + args({{"root", work + "/"}, {"limit", 50}})));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0]["id"], second);
    // The commit does have a parent, but the clone was cut off there, so it is shown as a root
    // commit and is not an error.
    EXPECT_EQ(commits[0]["parentIds"], Json::array());
  }
  {
    SCOPED_TRACE("a link made a file");
    GitRepo linked("linked");
    // The target does not exist and need not: git stores a link as the text of its target, which
    // is why the diff below removes the line "elsewhere.txt".
    fs::create_symlink("elsewhere.txt", linked.dir() / "link");
    linked.commit_all("a link");
    fs::remove(linked.dir() / "link");
    linked.write("link", "a file now\n");
    Json diff = diff_of(linked.root());
    ASSERT_EQ(diff["files"].size(), 1u);
    EXPECT_EQ(diff["files"][0]["status"], "typechange");
    EXPECT_EQ(lines_of(diff["files"][0]), (std::vector<std::string>{"del elsewhere.txt", "add a file now"}));
  }
  s.close_input();
  EXPECT_EQ(s.wait(), 0);
}

TEST_F(TavroCmdTest, EndOfInputWaitsForEveryAnswer) {
  Session s(env);
  constexpr int kCalls = 40;
  // All requests are written and the input closed before a single answer is read, so a program
  // that quit at the end of input would lose some.
  for (int i = 0; i < kCalls; ++i) s.send("working_tree_diff " + args({{"root", repo.root()}}));
  s.close_input();
  int answers = 0;
  // Ends when the program closes its output. A line missing for 10 s ends it too, and the count
  // below then fails.
  while (auto l = s.line()) {
    EXPECT_EQ(l->rfind("OK {\"files\":", 0), 0u) << *l;
    ++answers;
  }
  EXPECT_EQ(answers, kCalls);
  EXPECT_EQ(s.wait(), 0);
}

// An agent at work: files saved atomically (a temporary file renamed over
// the old one) and a large file rewritten in place, while the window asks
// for diff after diff. The program never goes down; every answer is a diff
// or names the file that changed or went away under it.
TEST_F(TavroCmdTest, DiffsWhileFilesAreSavedAndRewrittenUnderThem) {
  constexpr int kFiles = 40;
  // The text differs by version on each line, so a diff between two rounds cannot come out empty
  // by chance.
  auto text = [](int lines, int version) {
    std::string t;
    for (int l = 0; l < lines; ++l) t += "line " + std::to_string(l) + " of version " + std::to_string(version) + "\n";
    return t;
  };
  for (int f = 0; f < kFiles; ++f) repo.write("src/f" + std::to_string(f) + ".txt", text(60, 0));
  repo.write("big.txt", text(20000, 0));
  repo.commit_all("files");

  std::atomic<bool> stop{false};
  std::thread agent([&] {
    for (int n = 1; !stop.load(); ++n) {
      // Just the even-numbered files are rewritten; the odd ones stay as committed.
      for (int f = 0; f < kFiles; f += 2) {
        const std::string file = "src/f" + std::to_string(f) + ".txt";
        // The round number makes the name new each time. A diff may catch such a file as an
        // untracked one before the rename, so the pattern below allows for it.
        const std::string tmp = file + ".tmp-" + std::to_string(n);
        repo.write(tmp, text(40 + n % 40, n));
        fs::rename(repo.dir() / tmp, repo.dir() / file);
      }
      {
        // Truncating in place exposes an empty or half-written file to a reader, unlike the
        // renames above. The size swings between 20000 lines in odd rounds and 10000 in even ones.
        std::ofstream big(repo.dir() / "big.txt", std::ios::trunc);
        big << text(10000 + (n % 2) * 10000, n);
      }
    }
  });
  Session s(env);
  constexpr int kCalls = 30;
  for (int i = 0; i < kCalls; ++i) s.send("working_tree_diff " + args({{"root", repo.root()}}));
  // An error has to name one of the files the agent touches and say that it changed or was
  // removed; any other text fails the test.
  const std::regex named(
      R"(ERR could not read '(src/f\d+\.txt(\.tmp-\d+)?|big\.txt)': it (changed|was removed) while the diff was being made)");
  int answers = 0;
  // Answers may arrive in any order, so each is judged by itself and they are counted. Leaving by
  // `break` still reaches the join below, which matters because destroying a running std::thread
  // ends the process.
  for (; answers < kCalls; ++answers) {
    auto l = s.line(60s);
    if (!l) break;
    if (l->rfind("OK ", 0) == 0)
      EXPECT_TRUE(Json::accept(l->substr(3)));
    else
      EXPECT_TRUE(std::regex_match(*l, named)) << *l;
  }
  stop.store(true);
  agent.join();
  EXPECT_EQ(answers, kCalls);
  s.close_input();
  EXPECT_EQ(s.wait(), 0) << s.stderr_text();
}

TEST_F(TavroCmdTest, InboxThatCannotOpenEndsStartUpWith101) {
  std::vector<std::string> bad = env;
  // Replaces the entry in place, since a second one with the same name would lose to the first.
  // SQLite cannot open a folder as a database.
  bad[2] = "TAVRO_INBOX_PATH=" + home.path().string();  // a folder
  Session s(bad);
  // Nothing may reach stdout; the line is missing because the output closes, normally well before
  // the 5 s are over.
  EXPECT_FALSE(s.line(5s));
  EXPECT_EQ(s.wait(), 101);
  EXPECT_EQ(s.stderr_text().rfind("open Tavro inbox database", 0), 0u) << s.stderr_text();
  EXPECT_EQ(s.stderr_text().find("[tavro-socket]"), std::string::npos) << "the setup hook ran";
}

// No threads to be had: the worker pools cannot start, which is a start-up
// failure (status 101 and the reason), not an abort.
TEST_F(TavroCmdTest, WorkerThreadsThatCannotStartEndStartUpWith101) {
  tavro::process::Command cmd;
  // The thread limit binds only a user without the resource capability:
  // root runs the program as nobody.
  if (::geteuid() == 0) {
    cmd.program = "setpriv";
    cmd.args = {"--reuid=65534", "--regid=65534", "--clear-groups", "prlimit", "--nproc=1:1", kProgram};
    // The home was made by root, so the unprivileged user needs access to create the inbox and
    // data there. Without it the run could fail for another reason than the threads.
    fs::permissions(home.path(), fs::perms::all);
  } else {
    cmd.program = "prlimit";
    // Both the soft and the hard limit are one process, which the program itself already uses up.
    cmd.args = {"--nproc=1:1", kProgram};
  }
  // Splits at the first equals sign, so a value containing another one stays whole.
  for (const auto& v : env) cmd.env.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
  cmd.timeout = 20s;
  auto out = tavro::process::run(cmd);
  // 127 is the customary status for a command that was not found, so a machine without these tools
  // skips the test.
  if (!out || out->exit_code == 127) GTEST_SKIP() << "setpriv or prlimit is not available";
  EXPECT_EQ(out->exit_code, 101) << out->err;
  EXPECT_EQ(out->err.rfind("unable to start the worker threads: ", 0), 0u) << out->err;
}

TEST(TavroCmd, HelpSaysAnswersMayComeOutOfOrder) {
  tavro::process::Command cmd;
  cmd.program = kProgram;
  cmd.args = {"--help"};
  auto out = tavro::process::run(cmd);
  // An ASSERT, because the lines below read through `out`. The help is printed before the back end
  // starts, so this test needs no prepared home or inbox.
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 0);
  EXPECT_NE(out->out.find("another order"), std::string::npos) << out->out;
}

}  // namespace
