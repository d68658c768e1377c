#include "app/commands/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/commands/command_glue.h"
#include "app/commands/startup.h"
#include "app/commands/testing/recording_host.h"
#include "app/shell/bridge.h"
#include "core/diff.h"
#include "core/testing/git_fixture.h"

namespace tavro::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Answered {
  Answer answer = Value();
  std::thread::id on;
};

// One run of the back end with its folders in a temporary place.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("TAVRO_INBOX_PATH", (home.path() / "inbox.sqlite").c_str(), 1);
    app = start_app_state(host);
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "two\n");
  }

  // Dispatches and waits for the one answer.
  Answered call(std::string_view name, Args args) {
    std::promise<Answered> done;
    auto got = done.get_future();
    bool handled = dispatch_command(*app, name, std::move(args), [&done](Answer a) {
      done.set_value({std::move(a), std::this_thread::get_id()});
    });
    EXPECT_TRUE(handled) << name;
    EXPECT_EQ(got.wait_for(10s), std::future_status::ready) << name;
    return got.get();
  }
  Answer answer(std::string_view name, Json args) { return call(name, std::move(args)).answer; }
  std::string error(std::string_view name, Json args) {
    auto a = answer(name, std::move(args));
    return a.ok() ? "(answered " + a.value().dump() + ")" : a.error();
  }

  testing::TempDir home;
  testing::RecordingHost host;
  testing::GitRepo repo;
  std::unique_ptr<AppState> app;
};

TEST_F(DispatchTest, NamesMatchExactlyAndUnknownOnesAreLeftToTheHost) {
  for (std::string_view name : {"Open_repo", "open_repo ", "openRepo", "", "open", "plugin:event|listen",
                                "open_repox", "list_nvim_colorschemes_"}) {
    bool called = false;
    EXPECT_FALSE(dispatch_command(*app, name, Json::object(), [&](Answer) { called = true; })) << name;
    EXPECT_FALSE(called);
  }
  EXPECT_EQ(command_not_found("Open_repo"), "Command Open_repo not found");
  EXPECT_EQ(command_not_found("open_repo "), "Command open_repo  not found");
}

TEST_F(DispatchTest, ArgumentErrorsNameKeyCommandAndReasonFirstFailureWins) {
  const std::string root = repo.root();
  struct Case {
    const char* command;
    Json args;
    std::string want;
  };
  const Case cases[] = {
      {"complete_open_diff", {{"request_id", "r1"}},
       "invalid args `requestId` for command `complete_open_diff`: command complete_open_diff missing "
       "required key requestId"},
      {"list_commits", {{"root", root}, {"limit", 5}, {"cursor", 5}},
       "invalid args `cursor` for command `list_commits`: invalid type: integer `5`, expected a string or null"},
      {"list_commits", {{"root", root}, {"limit", -1}},
       "invalid args `limit` for command `list_commits`: invalid type: integer `-1`, expected u64"},
      {"list_commits", {{"root", root}, {"limit", 2.5}},
       "invalid args `limit` for command `list_commits`: invalid type: floating point `2.5`, expected u64"},
      {"list_commits", {{"root", root}, {"limit", "5"}},
       "invalid args `limit` for command `list_commits`: invalid type: string \"5\", expected u64"},
      // Read in table order: the first argument that fails is reported.
      {"range_diff", {{"root", root}},
       "invalid args `base` for command `range_diff`: command range_diff missing required key base"},
      {"range_diff", {{"head", 1}, {"base", 2}},
       "invalid args `root` for command `range_diff`: command range_diff missing required key root"},
      {"range_diff", {{"root", root}, {"base", 1}, {"head", 2}},
       "invalid args `base` for command `range_diff`: invalid type: integer `1`, expected a string"},
      // Null is a wrong type for a required string, not a missing key.
      {"working_tree_diff", {{"root", nullptr}},
       "invalid args `root` for command `working_tree_diff`: invalid type: null, expected a string"},
      {"watch_working_tree", {{"root", true}},
       "invalid args `root` for command `watch_working_tree`: invalid type: boolean `true`, expected a string"},
      {"open_repo", Json::array({"path"}),
       "invalid args `path` for command `open_repo`: command open_repo missing required key path"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.command, c.args), c.want) << c.command << " " << c.args.dump();

  // A record its reader refuses: the reader's text in the same frame.
  std::string source = error("list_review_comments", {{"repo", root}, {"source", 5}});
  EXPECT_EQ(source.rfind("invalid args `source` for command `list_review_comments`: ", 0), 0u) << source;
}

TEST_F(DispatchTest, OptionalArgumentsAndIgnoredKeys) {
  const std::string root = repo.root();
  // No cursor, a null cursor: both list from the newest; limit 0 reaches the body.
  for (Json args : {Json{{"root", root}, {"limit", 10}}, Json{{"root", root}, {"limit", 10}, {"cursor", nullptr}}}) {
    auto a = answer("list_commits", args);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a.value().json().size(), 1u);
  }
  auto none = answer("list_commits", {{"root", root}, {"limit", 0}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none.value().json(), Json::array());
  // Keys a command does not take, injected names included, are ignored.
  auto a = answer("unwatch_working_tree", {{"root", root}, {"registry", 5}, {"app", "x"}});
  ASSERT_TRUE(a);
  EXPECT_TRUE(a.value().json().is_null());
  // A limit as large as u64 goes.
  EXPECT_TRUE(answer("list_commits", {{"root", root}, {"limit", UINT64_MAX}}));
}

TEST_F(DispatchTest, BytesPayloadFailsEveryArgumentRead) {
  auto a = call("open_repo", Bytes{"\x01\x02"}).answer;
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(),
            "invalid args `path` for command `open_repo`: command open_repo expected a value for key path but "
            "the IPC call used a bytes payload");
  // A command without arguments does not read the payload.
  EXPECT_TRUE(call("list_recent_repos", Bytes{"x"}).answer);
}

TEST_F(DispatchTest, LoopCommandsAnswerBeforeDispatchReturnsTasksOnAWorker) {
  bool answered = false;
  std::thread::id on;
  ASSERT_TRUE(dispatch_command(*app, "watch_working_tree", Json{{"root", repo.root()}}, [&](Answer a) {
    answered = true;
    on = std::this_thread::get_id();
    EXPECT_TRUE(a) << a.error();
  }));
  EXPECT_TRUE(answered);
  EXPECT_EQ(on, std::this_thread::get_id());
  EXPECT_EQ(runs_on("watch_working_tree"), Runs::loop);

  auto t = call("working_tree_diff", Json{{"root", repo.root()}});
  ASSERT_TRUE(t.answer) << t.answer.error();
  EXPECT_NE(t.on, std::this_thread::get_id());
  EXPECT_EQ(t.answer.value().json()["totalAdds"], 1);
  // An argument error of a task also arrives from the worker.
  EXPECT_NE(call("working_tree_diff", Json::object()).on, std::this_thread::get_id());
}

// Diffs leave the command layer as text, never as a tree: the text must be the
// tree's bytes exactly, escapes, replaced bytes and emphasis included, and
// must reach the page's envelope unchanged.
TEST_F(DispatchTest, DiffAnswersAreTheTreeTextByteForByte) {
  repo.write("code.c", "int value = 1;\nconst char* s = \"caf\xc3\xa9\";\n");
  repo.write("gone.txt", "bye\n");
  repo.commit_all("second");
  repo.write("code.c", "int value = 2;\nconst char* s = \"caf\xe9 \xff\xfe\\t\x01\";\n");
  repo.remove("gone.txt");
  repo.write("new.txt", "tab\there \"quoted\" back\\slash \xe2\x80\xa8 \xf0\x9f\x99\x82 \xc0\xaf\n");

  auto model = core::diff_working_tree(repo.root());
  ASSERT_TRUE(model) << core::core_error_message(model.error());
  const Json tree = core::to_json(*model);
  const std::string want = tree.dump(-1, ' ', false, Json::error_handler_t::replace);
  ASSERT_NE(want.find("\xEF\xBF\xBD"), std::string::npos) << "the fixture has no invalid UTF-8";
  ASSERT_NE(want.find("\"emphasis\""), std::string::npos) << "the fixture has no emphasis";

  auto a = answer("working_tree_diff", {{"root", repo.root()}});
  ASSERT_TRUE(a) << a.error();
  EXPECT_TRUE(a.value().is_encoded());
  EXPECT_EQ(a.value().dump(), want);
  EXPECT_EQ(a.value().json(), tree);

  // The envelope around the text parses to the tree's envelope and has its bytes.
  const std::string envelope = shell::Bridge::ok_envelope(a.value());
  EXPECT_EQ(envelope, Json({{"ok", true}, {"value", tree}}).dump(-1, ' ', false, Json::error_handler_t::replace));
  Json parsed = Json::parse(envelope, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << envelope;
  EXPECT_EQ(parsed, Json({{"ok", true}, {"value", tree}}));

  // The other diff commands answer the same way.
  const std::string head = repo.git({"rev-parse", "HEAD"});
  auto commit = answer("commit_diff", {{"root", repo.root()}, {"rev", head}});
  ASSERT_TRUE(commit) << commit.error();
  EXPECT_TRUE(commit.value().is_encoded());
  EXPECT_EQ(commit.value().dump(), core::to_json(*core::diff_commit(repo.root(), head)).dump());
  auto range = answer("range_diff", {{"root", repo.root()}, {"base", "HEAD~1"}, {"head", "HEAD"}});
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range.value().dump(), commit.value().dump());
}

TEST_F(DispatchTest, BodyErrorsPassUnchanged) {
  const std::string sub = (repo.dir() / "sub").string();
  fs::create_directories(sub);
  EXPECT_EQ(error("list_refs", {{"root", sub}}), "not a git repository");
  EXPECT_EQ(error("commit_diff", {{"root", repo.root()}, {"rev", "nope"}}), "unknown revision 'nope'");
  EXPECT_EQ(error("complete_open_diff", {{"requestId", "r1"}}), "The open_diff request is no longer pending");
  auto watch = error("watch_working_tree", {{"root", (repo.dir() / "missing").string()}});
  EXPECT_EQ(watch.rfind("could not watch ", 0), 0u) << watch;
  EXPECT_TRUE(answer("open_repo", {{"path", sub}}));
}

TEST_F(DispatchTest, ManyCallsAtOnceEachAnsweredExactlyOnce) {
  constexpr int kCalls = 200;
  std::atomic<int> answers{0};
  std::promise<void> all;
  for (int i = 0; i < kCalls; ++i) {
    const char* name = i % 3 == 0 ? "list_refs" : i % 3 == 1 ? "detect_base_branch" : "open_repo";
    Json args = i % 3 == 2 ? Json{{"path", repo.root()}} : Json{{"root", repo.root()}};
    if (i % 7 == 0) args = Json::object();  // some fail to decode
    ASSERT_TRUE(dispatch_command(*app, name, args, [&](Answer) {
      if (answers.fetch_add(1) + 1 == kCalls) all.set_value();
    }));
  }
  ASSERT_EQ(all.get_future().wait_for(30s), std::future_status::ready);
  app.reset();  // drains the pool: no call may be answered twice afterwards
  EXPECT_EQ(answers.load(), kCalls);
}

// A host whose emit throws: the review flush on a worker throws through it.
class ThrowingHost : public testing::RecordingHost {
 public:
  Status<> emit(const std::string&, const host::Json&) override { throw std::runtime_error("emit exploded"); }
};

TEST_F(DispatchTest, AThrowingTaskStillAnswersWithTheExceptionText) {
  ThrowingHost throwing;
  app.reset();
  app = start_app_state(throwing);
  review::DiffOpenRequest request;
  request.request_id = "r1";
  request.repo = repo.root();
  ASSERT_TRUE(app->delivery->queue_unless_ready(request));
  EXPECT_EQ(error("open_diff_listener_ready", Json::object()), "emit exploded");
  app.reset();  // before `throwing` goes
}

struct Unencodable {};
Json to_json(const Unencodable&) { throw std::runtime_error("cannot encode Unencodable"); }

Result<Unencodable, std::string> unencodable() { return Unencodable{}; }
std::string throws_on_loop(const std::string&) { throw std::logic_error("loop body threw"); }
void throws_something_else() { throw 42; }

TEST_F(DispatchTest, GlueRejectsEncoderFailuresAndThrowsOnEitherThread) {
  static constexpr Command rows[] = {
      task<&unencodable>("unencodable"),
      loop<&throws_on_loop, Str<"root">>("throws_on_loop"),
      task<&throws_something_else>("throws_something_else"),
  };
  auto run = [&](const Command& c, Json args) {
    std::promise<Answer> done;
    auto got = done.get_future();
    int count = 0;
    run_command(c, *app, std::move(args), [&](Answer a) {
      ++count;
      done.set_value(std::move(a));
    });
    EXPECT_EQ(got.wait_for(10s), std::future_status::ready);
    auto a = got.get();
    EXPECT_EQ(count, 1);
    return a.ok() ? std::string("(ok)") : a.error();
  };
  EXPECT_EQ(run(rows[0], Json::object()), "cannot encode Unencodable");
  EXPECT_EQ(run(rows[1], Json{{"root", "x"}}), "loop body threw");
  EXPECT_EQ(run(rows[2], Json::object()), "command throws_something_else failed with an unknown exception");
}

TEST_F(DispatchTest, WatchCommandsDriveTheRegistryAndEventsReachTheHost) {
  ASSERT_TRUE(answer("watch_working_tree", {{"root", repo.root()}}));
  EXPECT_TRUE(app->registry.is_watched(repo.root()));
  repo.write("b.txt", "new\n");
  auto events = host.wait_for(1, 5s);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.dump(), Json({{"root", repo.root()}}).dump());
  ASSERT_TRUE(answer("unwatch_working_tree", {{"root", repo.root()}}));
  EXPECT_FALSE(app->registry.is_watched(repo.root()));
}

TEST_F(DispatchTest, ReviewRowsReachTheExchange) {
  Json source = {{"kind", "workingTree"}};
  Json state = {{"repo", repo.root()}, {"source", source}, {"viewed", Json::array()},
                {"totalFiles", 1},      {"comments", Json::array()}};
  auto pushed = answer("push_review_state", {{"state", state}});
  ASSERT_TRUE(pushed) << pushed.error();
  EXPECT_TRUE(pushed.value().json().is_null());
  Json feedback = {{"messageId", "m1"}, {"repo", repo.root()}, {"file", "a.txt"}, {"verdict", "comment"},
                   {"body", "why?"},    {"targetSessionId", "s1"}};
  auto count = answer("push_review_feedback", {{"feedback", feedback}});
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(count.value().json(), 0);
  auto listed = answer("list_review_comments", {{"repo", repo.root()}, {"source", source}});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed.value().json().is_array());
  EXPECT_TRUE(answer("open_diff_listener_ready", Json::object()));
}

}  // namespace
}  // namespace tavro::commands
