#include "app/commands/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/agents/test_support.h"
#include "app/commands/command_glue.h"
#include "app/commands/startup.h"
#include "app/commands/testing/recording_host.h"
#include "app/shell/bridge.h"
#include "core/diff_wire.h"
#include "core/testing/diff_models.h"
#include "core/testing/git_fixture.h"
#include "core/testing/wire_cases.h"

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
       "invalid args `cursor` for command `list_commits`: invalid type: integer `5`, expected a string"},
      {"list_commits", {{"root", root}, {"limit", -1}},
       "invalid args `limit` for command `list_commits`: invalid value: integer `-1`, expected u64"},
      {"list_commits", {{"root", root}, {"limit", 1e20}},
       "invalid args `limit` for command `list_commits`: invalid type: floating point `100000000000000000000.0`, "
       "expected u64"},
      {"list_commits", {{"root", root}, {"limit", "5\x01"}},
       "invalid args `limit` for command `list_commits`: invalid type: string \"5\\u{1}\", expected u64"},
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

// The command table as the page's contract: every name, its argument keys in
// the order they are read, and where it runs.
enum class Kind { string, u64, optional_string, record };
struct Row {
  std::string_view name;
  std::vector<std::pair<std::string_view, Kind>> args;
  Runs runs;
};
const std::vector<Row> kTable = {
    {"open_repo", {{"path", Kind::string}}, Runs::task},
    {"list_recent_repos", {}, Runs::task},
    {"list_commits", {{"root", Kind::string}, {"limit", Kind::u64}, {"cursor", Kind::optional_string}}, Runs::task},
    {"list_refs", {{"root", Kind::string}}, Runs::task},
    {"detect_base_branch", {{"root", Kind::string}}, Runs::task},
    {"working_tree_diff", {{"root", Kind::string}}, Runs::task},
    {"commit_diff", {{"root", Kind::string}, {"rev", Kind::string}}, Runs::task},
    {"range_diff", {{"root", Kind::string}, {"base", Kind::string}, {"head", Kind::string}}, Runs::task},
    {"watch_working_tree", {{"root", Kind::string}}, Runs::task},
    {"unwatch_working_tree", {{"root", Kind::string}}, Runs::loop},
    {"list_review_comments", {{"repo", Kind::string}, {"source", Kind::record}}, Runs::task},
    {"push_review_state", {{"state", Kind::record}}, Runs::task},
    {"push_review_feedback", {{"feedback", Kind::record}}, Runs::task},
    {"complete_open_diff", {{"requestId", Kind::string}, {"error", Kind::optional_string}}, Runs::task},
    {"open_diff_listener_ready", {}, Runs::task},
    {"open_in_editor", {{"root", Kind::string}, {"path", Kind::string}}, Runs::loop},
    {"detect_nvim", {}, Runs::task},
    {"list_nvim_colorschemes", {}, Runs::task},
    {"import_nvim_theme", {{"name", Kind::string}}, Runs::task},
    {"agent_status", {}, Runs::task},
    {"agent_sidecar_path", {}, Runs::task},
    {"agent_connect", {}, Runs::task},
    {"agent_disconnect", {}, Runs::task},
    {"agent_uninstall", {}, Runs::task},
    {"codex_status", {}, Runs::task},
    {"codex_connect", {}, Runs::task},
    {"codex_disconnect", {}, Runs::task},
    {"claude_command_status", {}, Runs::task},
    {"claude_command_install", {}, Runs::task},
    {"claude_command_replace", {}, Runs::task},
    {"claude_command_uninstall", {}, Runs::task},
    {"claude_skill_status", {}, Runs::task},
    {"claude_skill_install", {}, Runs::task},
    {"claude_skill_replace", {}, Runs::task},
    {"claude_skill_uninstall", {}, Runs::task},
    {"sync_agent_skills", {}, Runs::task},
};

// A value of the right kind, for the keys read before the one under test.
Json valid_value(std::string_view key, Kind kind) {
  switch (kind) {
    case Kind::string:
    case Kind::optional_string: return "x";
    case Kind::u64: return 1;
    case Kind::record: break;
  }
  EXPECT_EQ(key, "source") << "no valid record for " << key;
  return Json{{"kind", "workingTree"}};
}

TEST_F(DispatchTest, EveryRowOfTheTableHasItsNameKeysOrderAndThread) {
  std::vector<std::string_view> names;
  for (const auto& row : kTable) names.push_back(row.name);
  EXPECT_EQ(command_names(), names);

  for (const auto& row : kTable) {
    SCOPED_TRACE(std::string(row.name));
    ASSERT_TRUE(is_command(row.name));
    EXPECT_EQ(runs_on(row.name), row.runs);
    if (row.args.empty()) continue;  // these would run their bodies
    const std::string name(row.name);
    const std::string frame = "invalid args `" + std::string(row.args[0].first) + "` for command `" + name + "`: ";

    // An empty object is refused naming the first key; no body runs.
    EXPECT_EQ(error(name, Json::object()), frame + "command " + name + " missing required key " +
                                               std::string(row.args[0].first));

    // Key i of the wrong type after valid keys 0..i-1 names key i, whatever
    // follows it: the keys are read in this order and the first failure wins.
    for (std::size_t i = 0; i < row.args.size(); ++i) {
      Json args = Json::object();
      for (std::size_t j = 0; j < row.args.size(); ++j)
        args[std::string(row.args[j].first)] = j < i ? valid_value(row.args[j].first, row.args[j].second) : Json(true);
      auto got = call(name, args);
      ASSERT_FALSE(got.answer) << args.dump();
      EXPECT_EQ(got.answer.error().rfind("invalid args `" + std::string(row.args[i].first) + "` for command `" + name + "`: ", 0), 0u)
          << args.dump() << " -> " << got.answer.error();
      // Loop rows answer on the calling thread, tasks on a worker.
      EXPECT_EQ(got.on == std::this_thread::get_id(), row.runs == Runs::loop);
    }
  }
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
  ASSERT_TRUE(dispatch_command(*app, "unwatch_working_tree", Json{{"root", repo.root()}}, [&](Answer a) {
    answered = true;
    on = std::this_thread::get_id();
    EXPECT_TRUE(a) << a.error();
  }));
  EXPECT_TRUE(answered);
  EXPECT_EQ(on, std::this_thread::get_id());
  EXPECT_EQ(runs_on("unwatch_working_tree"), Runs::loop);
  // A watch's set-up walks the whole tree: never on the event loop.
  auto watch = call("watch_working_tree", Json{{"root", repo.root()}});
  ASSERT_TRUE(watch.answer) << watch.answer.error();
  EXPECT_NE(watch.on, std::this_thread::get_id());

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

// The diff answers of small hand-built changes, as the value's text and as
// the text the page receives, are those kept in the golden files.
TEST_F(DispatchTest, DiffAnswersAreTheGoldenBytes) {
  for (const testing::WireCase& c : testing::wire_cases()) {
    SCOPED_TRACE(c.name);
    testing::GitRepo repo(c.name);
    c.build(repo);
    auto a = answer("working_tree_diff", {{"root", repo.root()}});
    ASSERT_TRUE(a) << a.error();
    const std::string value = a.value().dump();
    const std::string page = shell::Bridge::page_answer(a.value());
    const std::string name(c.name);
    if (testing::writing_golden()) {
      testing::write_golden(name + ".json", value);
      testing::write_golden(name + ".page", page);
      continue;
    }
    EXPECT_EQ(testing::read_golden(name + ".json"), value);
    EXPECT_EQ(testing::read_golden(name + ".page"), page);
  }
}

// The page cannot take answers of any size: one above the limit is refused
// with its size, whether it is encoded text (a diff), a tree, a task's or a
// loop command's. One at the limit passes unchanged.
TEST_F(DispatchTest, AnswersAboveTheLimitAreRefusedWithTheirSize) {
  repo.write("big.txt", std::string(3000, 'x') + "\n");
  const std::string diff = answer("working_tree_diff", {{"root", repo.root()}}).value().dump();
  const std::string refs = answer("list_refs", {{"root", repo.root()}}).value().dump();
  ASSERT_GT(diff.size(), 3000u);

  app->answer_limit = diff.size();
  auto at_limit = answer("working_tree_diff", {{"root", repo.root()}});
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit.value().dump(), diff);

  app->answer_limit = diff.size() - 1;
  EXPECT_EQ(error("working_tree_diff", {{"root", repo.root()}}),
            "the answer of working_tree_diff is too large to show: " + size_text(diff.size()) +
                ", above the limit of " + size_text(diff.size() - 1));

  app->answer_limit = refs.size() - 1;
  EXPECT_EQ(error("list_refs", {{"root", repo.root()}}),
            "the answer of list_refs is too large to show: " + size_text(refs.size()) + ", above the limit of " +
                size_text(refs.size() - 1));
  app->answer_limit = 3;
  EXPECT_EQ(error("unwatch_working_tree", {{"root", repo.root()}}),
            "the answer of unwatch_working_tree is too large to show: 4 bytes, above the limit of 3 bytes");
  // Errors are not answers: they pass whatever their length.
  fs::create_directories(repo.dir() / "sub");
  EXPECT_EQ(error("list_refs", {{"root", (repo.dir() / "sub").string()}}), "not a git repository");

  EXPECT_EQ(size_text(kTextLimit), "256.0 MiB");
  EXPECT_EQ(size_text(1), "1 byte");
  EXPECT_EQ(size_text(1536), "1.5 KiB");
  EXPECT_EQ(size_text((std::size_t{5} << 30) + (std::size_t{512} << 20)), "5.5 GiB");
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

// Two claude runs at once on a two-thread machine: the repository commands
// must not wait for them.
TEST(DispatchPools, ClaudeRunsNeverHoldBackRepositoryCommands) {
  agents::testing::World world("/usr/bin:/bin");  // git for the fixture
  // Each run is held until the test lets it go, however slow the machine.
  const std::string release = (world.root / "release").string();
  world.fake("claude", "case \"$1\" in --version) echo '2.0.14 (Claude Code)';; *) while [ ! -e '" + release +
                           "' ]; do sleep 0.05; done;; esac");
  agents::testing::EnvVar inbox("TAVRO_INBOX_PATH", (world.root / "inbox.sqlite").string());
  testing::GitRepo repo;
  repo.write("a.txt", "one\n");
  repo.commit_all("first");
  testing::RecordingHost host;
  auto app = start_app_state(host, {.workers = 2, .agent_workers = 2});
  // Let the runs go before the app waits for them, on every way out.
  struct LetGo {
    std::string path;
    ~LetGo() { std::ofstream{path}.put('\n'); }
  } let_go{release};

  std::atomic<int> connects{0};
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(dispatch_command(*app, "agent_connect", Json::object(), [&](Answer) { ++connects; }));
  // Both are inside `claude mcp add` before the repository call is made.
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    auto calls = world.calls();
    if (std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("claude [mcp]"); }) == 2)
      break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(connects.load(), 0) << "the fake claude did not hold the calls";

  std::promise<Answer> refs;
  ASSERT_TRUE(dispatch_command(*app, "list_refs", Json{{"root", repo.root()}},
                               [&](Answer a) { refs.set_value(std::move(a)); }));
  auto got = refs.get_future();
  // Both runs are still held: an answer now did not wait behind them.
  ASSERT_EQ(got.wait_for(20s), std::future_status::ready) << "list_refs waited behind claude";
  EXPECT_TRUE(got.get());
  EXPECT_EQ(connects.load(), 0);
  std::ofstream{release}.put('\n');
  app.reset();  // waits for the two claude runs
  EXPECT_EQ(connects.load(), 2);
}

// Neovim runs on the agents' pool: while it is slow, the call is not answered
// on the event loop, and the loop's own commands answer at once.
TEST(DispatchPools, NeovimNeverHoldsTheEventLoop) {
  agents::testing::World world("/usr/bin:/bin");
  world.fake("nvim", "sleep 2; [ \"$1\" = --version ] && echo 'NVIM v0.10.0'; exit 0");
  agents::testing::EnvVar inbox("TAVRO_INBOX_PATH", (world.root / "inbox.sqlite").string());
  testing::RecordingHost host;
  auto app = start_app_state(host, {.workers = 1, .agent_workers = 3});

  struct Call {
    const char* name;
    Json args;
    std::promise<std::pair<Answer, std::thread::id>> answer;
    std::atomic<bool> answered{false};
  } calls[] = {{"detect_nvim", Json::object(), {}},
               {"list_nvim_colorschemes", Json::object(), {}},
               {"import_nvim_theme", Json{{"name", "desert"}}, {}}};
  for (auto& c : calls) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dispatch_command(*app, c.name, c.args, [&c](Answer a) {
      c.answered = true;
      c.answer.set_value({std::move(a), std::this_thread::get_id()});
    }));
    EXPECT_FALSE(c.answered) << "answered on the event loop";
  }
  bool unwatched = false;
  ASSERT_TRUE(dispatch_command(*app, "unwatch_working_tree", Json{{"root", "/nowhere"}}, [&](Answer) { unwatched = true; }));
  EXPECT_TRUE(unwatched);

  for (auto& c : calls) {
    SCOPED_TRACE(c.name);
    auto [answer, on] = c.answer.get_future().get();
    EXPECT_NE(on, std::this_thread::get_id());
    if (std::string(c.name) == "detect_nvim") {
      EXPECT_EQ(answer.value().json(), "NVIM v0.10.0");
    }
  }
}

// Work posted to the event loop never ends the loop, whatever it throws.
TEST(PostedWork, AnythingThrownIsReportedAndTheLoopGoesOn) {
  const std::function<void()> throwers[] = {
      [] { throw std::runtime_error("posted work exploded"); },
      [] { throw 42; },
  };
  for (const auto& fn : throwers) {
    ::testing::internal::CaptureStderr();
    host::run_posted_work(fn);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("tavro: work on the event loop failed", 0), 0u) << err;
  }
  ::testing::internal::CaptureStderr();
  host::run_posted_work([] { throw std::runtime_error("posted work exploded"); });
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("posted work exploded"), std::string::npos);
}

// A task body that holds its worker until the test opens the gate.
std::promise<void>* at_gate = nullptr;
std::promise<void>* gate = nullptr;
void wait_at_gate() {
  at_gate->set_value();
  gate->get_future().wait();
}

// Once the window is gone, queued calls never start; running ones finish.
TEST_F(DispatchTest, DroppedWorkNeverStartsAfterTheWindowCloses) {
  app.reset();
  app = start_app_state(host, {.workers = 1, .agent_workers = 1});
  std::promise<void> open, arrived;
  gate = &open;
  at_gate = &arrived;
  static constexpr Command blocker = task<&wait_at_gate>("blocker");
  std::atomic<int> answers{0};
  run_command(blocker, *app, Json::object(), [&](Answer) { ++answers; });
  arrived.get_future().wait();
  for (const char* name : {"list_refs", "detect_base_branch", "working_tree_diff"})
    ASSERT_TRUE(dispatch_command(*app, name, Json{{"root", repo.root()}}, [&](Answer) { ++answers; }));
  app->drop_pending_work();
  open.set_value();
  app.reset();
  EXPECT_EQ(answers.load(), 1);  // the running call answered; none of the queued ones ran
}

}  // namespace
}  // namespace tavro::commands
