/*
 * Checks how review comments, review states and open-diff answers travel through a SocketState.
 * The fixture opens one over a temporary SQLite file named by TAVRO_INBOX_PATH, and the tests seed
 * and read that file through connections of their own. A pushed comment is followed to three
 * places: the returned listener count, the row in inbox_messages and the broadcast receiver. Later
 * tests cover the one-shot answers, the key and path texts, the start-up errors and the socket
 * server's early end. Environment variables belong to the whole process, so the tests that change
 * them hold an EnvGuard.
 */
#include "app/review/socket_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "app/review/commands.h"
#include "app/review/delivery.h"
#include "app/review/test_support.h"

namespace tavro::review {
namespace {

using testing::EnvGuard;
using testing::exec_sql;
using testing::query_text;
using testing::TempDir;
namespace fs = std::filesystem;

// Two sources for one repository, so a test can show that ownership follows the source and not
// just the repository.
const DiffSource kWorking{DiffSource::WorkingTree{}};
const DiffSource kCommit{DiffSource::Commit{"abc"}};

ReviewState state_for(const std::string& repo, DiffSource source) {
  return {repo, std::move(source), {}, 1, {}};
}

// Without `target`, push_review_feedback has to find an owner; a given text, even an empty one, is
// taken as the session itself.
ReviewFeedback feedback(const std::string& id, const std::string& repo,
                        std::optional<std::string> target = std::nullopt) {
  return {id, repo, "a.txt", std::nullopt, "x", Verdict::Comment, "please fix", std::move(target)};
}

class SocketStateTest : public ::testing::Test {
 protected:
  // The variable must be set before open(), which finds the inbox through it. A failed assertion
  // here keeps the test body from running with an empty state_.
  void SetUp() override {
    EnvGuard::set("TAVRO_INBOX_PATH", db_.string());
    auto opened = SocketState::open();
    ASSERT_TRUE(opened) << opened.error();
    state_.emplace(std::move(*opened));
  }
  void add_session(const std::string& id, const std::string& repo, const DiffSource& src,
                   long updated_at) {
    testing::add_session(db_, id, repo, src, updated_at);
  }
  // Writes straight into the shared map, replacing a listener with the same id. The lock ends with
  // the method, so a following push can take it.
  void add_listener(std::uint64_t id, std::optional<std::string> repo,
                    std::optional<std::string> session) {
    std::lock_guard lock(state_->subscribers->mu);
    state_->subscribers->value[id] = {std::move(repo), std::move(session)};
  }
  // Gives "" for a missing row as well as for an empty session id; where the difference matters, a
  // row count has to settle it.
  std::string stored_session(const std::string& message_id) {
    return query_text(db_, "SELECT session_id FROM inbox_messages WHERE message_id='" +
                               message_id + "'");
  }
  std::string row_count() { return query_text(db_, "SELECT count(*) FROM inbox_messages"); }

  // Declaration order matters: db_ is built from dir_, and destruction runs backwards, so state_
  // lets go of the inbox before the folder is removed and the environment is restored last.
  EnvGuard env_;
  TempDir dir_;
  fs::path db_ = dir_ / "inbox.sqlite";
  std::optional<SocketState> state_;
};

TEST_F(SocketStateTest, NoStateAndNoTargetStoresNothing) {
  auto rx = state_->feedback_channel.subscribe();
  add_session("s1", "/r/", kWorking, 1);  // an inbox owner alone is not enough
  EXPECT_EQ(state_->push_review_feedback(feedback("m1", "/r/")), 0u);
  EXPECT_EQ(row_count(), "0");
  // A zero wait is enough, because a broadcast would have been made inside the push, before it
  // returned.
  EXPECT_FALSE(rx.recv(std::chrono::milliseconds(0)));
}

TEST_F(SocketStateTest, TargetSessionNeedsNoStateAndCountsMatchingListeners) {
  add_listener(1, std::nullopt, "agent");
  add_listener(2, "/r/", "agent");
  add_listener(3, "/other/", "agent");
  add_listener(4, "/r/", std::nullopt);  // no session filter: never counted
  add_listener(5, "/r/", "someone-else");
  add_listener(6, "/r/", "");
  auto rx = state_->feedback_channel.subscribe();
  // Listeners 1 and 2 match; 3 fails on the repository, 5 and 6 on the session.
  EXPECT_EQ(state_->push_review_feedback(feedback("m1", "/r/", "agent")), 2u);
  EXPECT_EQ(stored_session("m1"), "agent");
  // An empty target is a session id like another, not a missing one: it matches listener 6 alone.
  EXPECT_EQ(state_->push_review_feedback(feedback("m2", "/r/", "")), 1u);
  EXPECT_EQ(query_text(db_, "SELECT count(*) FROM inbox_messages WHERE session_id=''"), "1");

  // The comment is in the inbox by the time a listener receives it.
  auto got = rx.recv(std::chrono::milliseconds(0));
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<QueuedComment>(*got));
  // m2 was sent too, but the receiver yields comments in sending order, so m1 comes first.
  EXPECT_EQ(std::get<QueuedComment>(*got),
            (QueuedComment{"m1", "agent", "/r/", "a.txt", std::nullopt, "x", "please fix"}));
}

TEST(CountSubscribers, MatchingRules) {
  QueuedComment c{"m", "s", "/r/", "f", std::nullopt, std::nullopt, "b"};
  QueuedComment untargeted = c;
  // With no session on the comment, the session filter plays no part and the repository alone
  // decides.
  untargeted.session_id.reset();
  struct Case {
    FeedbackSubscriber sub;
    bool for_targeted;
    bool for_untargeted;
  };
  const Case cases[] = {
      {{std::nullopt, "s"}, true, true},
      {{"/r/", "s"}, true, true},
      {{"/R/", "s"}, false, false},  // exact text, case included
      {{"/r", "s"}, false, false},
      {{"/r/", std::nullopt}, false, true},
      {{std::nullopt, std::nullopt}, false, true},
      {{"/r/", "t"}, false, true},
  };
  for (const auto& k : cases) {
    // One listener per map, so the count is 0 or 1 and shows this row's result by itself.
    std::map<std::uint64_t, FeedbackSubscriber> one{{1, k.sub}};
    EXPECT_EQ(count_subscribers(c, one), k.for_targeted ? 1u : 0u);
    EXPECT_EQ(count_subscribers(untargeted, one), k.for_untargeted ? 1u : 0u);
  }
}

// The inbox session would be a valid owner here, so storing "from-memory" proves which lookup
// comes first.
TEST_F(SocketStateTest, OwnerComesFromMemoryBeforeTheInbox) {
  state_->push_review_state(state_for("/r/", kWorking));
  add_session("from-inbox", "/r/", kWorking, 999);
  {
    // The inner scope frees the mutex before the push looks up the owner; a std::mutex must not be
    // locked twice by one thread.
    std::lock_guard lock(state_->review_owners->mu);
    state_->review_owners->value[review_key("/r/", kWorking)] = "from-memory";
  }
  add_listener(1, "/r/", "from-memory");
  EXPECT_EQ(state_->push_review_feedback(feedback("m1", "/r/")), 1u);
  EXPECT_EQ(stored_session("m1"), "from-memory");
}

TEST_F(SocketStateTest, OwnerFromTheNewestInboxSessionOfTheStoredSource) {
  add_session("older", "/r/", kWorking, 100);
  add_session("newer", "/r/", kWorking, 200);
  // The newest row of the three, yet it must lose while the stored state is the working tree: 200
  // beats 100, and 300 belongs to another source.
  add_session("commit-owner", "/r/", kCommit, 300);
  state_->push_review_state(state_for("/r/", kWorking));
  EXPECT_EQ(state_->push_review_feedback(feedback("m1", "/r/")), 0u);  // stored, no listener
  EXPECT_EQ(stored_session("m1"), "newer");

  // The newest state replaces the older whatever its source.
  state_->push_review_state(state_for("/r/", kCommit));
  EXPECT_EQ(state_->push_review_feedback(feedback("m2", "/r/")), 0u);
  EXPECT_EQ(stored_session("m2"), "commit-owner");

  // Repository texts are exact keys.
  EXPECT_EQ(state_->push_review_feedback(feedback("m3", "/R/")), 0u);
  // "" stands for no row here: no state was pushed for "/R/", so no owner was found. The final
  // count of 2, for m1 and m2, confirms it.
  EXPECT_EQ(stored_session("m3"), "");

  // A review nobody owns: nothing stored.
  state_->push_review_state(state_for("/r/", DiffSource{DiffSource::BranchVsBase{}}));
  state_->push_review_feedback(feedback("m4", "/r/"));
  EXPECT_EQ(row_count(), "2");
}

// The first stored body stays, while the second push still reaches listeners with its own text.
TEST_F(SocketStateTest, RepeatedMessageIdIsCountedAndBroadcastAgainButStoredOnce) {
  add_listener(1, std::nullopt, "s");
  auto rx = state_->feedback_channel.subscribe();
  EXPECT_EQ(state_->push_review_feedback(feedback("m1", "/r/", "s")), 1u);
  auto again = feedback("m1", "/r/", "s");
  again.body = "changed";
  EXPECT_EQ(state_->push_review_feedback(again), 1u);
  EXPECT_EQ(row_count(), "1");
  EXPECT_EQ(query_text(db_, "SELECT body FROM inbox_messages"), "please fix");
  EXPECT_TRUE(rx.recv(std::chrono::milliseconds(0)));
  EXPECT_TRUE(rx.recv(std::chrono::milliseconds(0)));
}

TEST_F(SocketStateTest, InboxFailuresAnswerZeroAndSendNothing) {
  add_listener(1, std::nullopt, "s");
  auto rx = state_->feedback_channel.subscribe();
  state_->push_review_state(state_for("/r/", kWorking));
  exec_sql(db_, "DROP TABLE review_sessions");  // owner lookup fails: no owner
  // m1 names no target, so it depends on the dropped table and ends without an owner.
  EXPECT_EQ(state_->push_review_feedback(feedback("m1", "/r/")), 0u);
  exec_sql(db_, "DROP TABLE inbox_messages");  // storing fails
  // m2 names its session and so gets past the owner lookup to the insert. Listener 1 would match,
  // so 0 shows that a failed store outranks the count.
  EXPECT_EQ(state_->push_review_feedback(feedback("m2", "/r/", "s")), 0u);
  EXPECT_FALSE(rx.recv(std::chrono::milliseconds(0)));
}

TEST(FeedbackChannel, SlowReceiverLosesTheOldestAndSendWithoutReceiverFails) {
  BroadcastSender<int> tx(kFeedbackChannelCapacity);
  // A value sent with nobody subscribed is not kept: the lag counted below starts from 1, not from
  // this 0.
  EXPECT_FALSE(tx.send(0));
  auto rx = tx.subscribe();
  for (int i = 1; i <= 300; ++i) ASSERT_TRUE(tx.send(i));
  // The loss is reported once, in place of a value, before reading goes on at the oldest value
  // kept.
  auto first = rx.recv();
  ASSERT_TRUE(first && std::holds_alternative<Lagged>(*first));
  // 300 sent less 256 kept leaves 44 lost, the values 1 to 44.
  EXPECT_EQ(std::get<Lagged>(*first).skipped, 44u);
  auto next = rx.recv();
  ASSERT_TRUE(next && std::holds_alternative<int>(*next));
  EXPECT_EQ(std::get<int>(*next), 45);

  // A receiver on another thread is woken by a send.
  auto rx2 = tx.subscribe();
  // rx2 subscribed before the thread starts, so the send cannot be missed, and it sees none of the
  // 300 earlier values.
  std::thread t([&] { tx.send(7); });
  auto woken = rx2.recv(std::chrono::seconds(5));
  t.join();
  ASSERT_TRUE(woken && std::holds_alternative<int>(*woken));
  EXPECT_EQ(std::get<int>(*woken), 7);
}

TEST_F(SocketStateTest, CompleteOpenDiffAnswersTheWaitingRequestOnce) {
  auto missing = complete_open_diff(*state_, "never", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The open_diff request is no longer pending");

  auto [tx, rx] = one_shot<OpenDiffOutcome>();
  {
    std::lock_guard lock(state_->pending_open_diffs->mu);
    state_->pending_open_diffs->value.emplace("req-1", std::move(tx));
  }
  SocketState copy = *state_;  // a copy shares the table
  // The init-capture gives the lambda a plain reference, which also works where a compiler cannot
  // capture a structured binding. The join below keeps rx alive long enough.
  std::thread waiter([&rx = rx] {
    auto got = rx.recv(std::chrono::seconds(5));
    EXPECT_TRUE(got);
    EXPECT_EQ(*got, OpenDiffOutcome("could not open"));
  });
  auto done = complete_open_diff(copy, "req-1", std::string("could not open"));
  // Joined before the assertion, since leaving the test with a joinable thread would end the
  // program.
  waiter.join();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, Json(nullptr));
  // The first answer took the entry out, so the same id is now unknown.
  EXPECT_FALSE(complete_open_diff(*state_, "req-1", std::nullopt));

  // The waiting side gave up: an error, and the entry is gone.
  {
    // rx2 dies at the end of this block while its sender stays in the table.
    auto [tx2, rx2] = one_shot<OpenDiffOutcome>();
    std::lock_guard lock(state_->pending_open_diffs->mu);
    state_->pending_open_diffs->value.emplace("req-2", std::move(tx2));
  }
  auto gone = complete_open_diff(*state_, "req-2", std::nullopt);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "The open_diff request is no longer pending");
  // Read without the lock because the waiter thread has been joined.
  EXPECT_TRUE(state_->pending_open_diffs->value.empty());
}

TEST_F(SocketStateTest, CommandBodiesAnswerJson) {
  auto pushed = push_review_state(*state_, state_for("/r/", kWorking));
  ASSERT_TRUE(pushed);
  EXPECT_EQ(*pushed, Json(nullptr));
  add_session("s1", "/r/", kWorking, 1);
  add_listener(1, "/r/", "s1");
  auto count = push_review_feedback(*state_, feedback("m1", "/r/"));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->dump(), "1");
  auto listed = list_review_comments("/r/", kWorking);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["messageId"], "m1");
  EXPECT_EQ((*listed)[0]["replyStatus"], nullptr);
}

TEST(ReviewKeyAndSocketPath, Texts) {
  EXPECT_EQ(review_key("/r/", DiffSource{DiffSource::WorkingTree{}}), R"(/r/:{"kind":"workingTree"})");
  // The repository goes in as it is, with its single backslash; JSON escaping applies to the
  // source part alone.
  EXPECT_EQ(review_key("C:\\r", DiffSource{DiffSource::Range{"a", "b"}}),
            R"(C:\r:{"kind":"range","base":"a","head":"b"})");

  EnvGuard env;
  // Fixes the temporary folder, the last fallback, so that the final check has a known answer.
  EnvGuard::set("TMPDIR", "/var/tmp");
  EnvGuard::set("TAVRO_SOCKET_PATH", "/run/x.sock");
  EXPECT_EQ(socket_path(), fs::path("/run/x.sock"));
  EnvGuard::set("TAVRO_SOCKET_PATH", "");
  // Unlike an empty TAVRO_SOCKET_PATH, an empty HOME counts as set and gives a relative path.
  EnvGuard::set("HOME", "");
  EXPECT_EQ(socket_path(), fs::path(".tavro/tavro.sock"));
  EnvGuard::unset("HOME");
  EnvGuard::set("USERPROFILE", "/u");
  EXPECT_EQ(socket_path(), fs::path("/u/.tavro/tavro.sock"));
  EnvGuard::unset("USERPROFILE");
  EXPECT_EQ(socket_path(), fs::path("/var/tmp/.tavro/tavro.sock"));
}

// Start-up fails with the message it ends the program with.
TEST(SocketStateStartup, BrokenInboxGivesTheStartupMessage) {
  EnvGuard env;
  TempDir dir;
  // SQLite does not read the header while opening, so bad content shows up in the initialize step.
  std::ofstream(dir / "corrupt.sqlite") << "this is certainly not an SQLite database, it is text";
  EnvGuard::set("TAVRO_INBOX_PATH", (dir / "corrupt.sqlite").string());
  auto corrupt = SocketState::open();
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error(),
            "open Tavro inbox database: \"initialize inbox database: file is not a database\"");

  // A folder already fails in the open step. Just the start of the message is compared, leaving
  // SQLite's own wording free.
  EnvGuard::set("TAVRO_INBOX_PATH", dir.path().string());
  auto folder = SocketState::open();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().rfind("open Tavro inbox database: \"open inbox database: ", 0), 0u)
      << folder.error();
}

TEST(SocketStateStartup, UnreadableAndReadOnlyInboxForAnOrdinaryUser) {
  EnvGuard env;
  // mkdtemp gives the folder mode 0700; it is widened to 0755 so the other user can reach the
  // files and each file's own mode decides.
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  fs::path locked = dir / "locked.sqlite";
  fs::path readonly = dir / "readonly.sqlite";
  // Both inboxes are created in full while still writable, so the later failures come from the
  // permissions.
  for (const auto& p : {locked, readonly}) {
    EnvGuard::set("TAVRO_INBOX_PATH", p.string());
    ASSERT_TRUE(Inbox::open());
  }
  ::chmod(locked.c_str(), 0000);
  ::chmod(readonly.c_str(), 0444);

  // Each check sets the variable itself, as the loop above left it on readonly.sqlite. "opened"
  // makes an unexpected success visible in the comparison.
  auto attempt = [](const fs::path& p) {
    return [p] {
      ::setenv("TAVRO_INBOX_PATH", p.c_str(), 1);
      auto r = SocketState::open();
      return r ? std::string("opened") : r.error();
    };
  };
  auto unreadable = testing::run_unprivileged(attempt(locked));
  if (!unreadable) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(*unreadable,
            "open Tavro inbox database: \"open inbox database: unable to open database file\"");
  // SQLite falls back to a read-only connection when writing is refused, so this file opens and
  // fails at the first write.
  auto ro = testing::run_unprivileged(attempt(readonly));
  ASSERT_TRUE(ro);
  EXPECT_EQ(*ro,
            "open Tavro inbox database: \"initialize inbox database: attempt to write a readonly "
            "database\"");
}

TEST(ServeSocket, WritesItsLineAndLetsGoOfTheHandler) {
  EnvGuard env;
  TempDir dir;
  EnvGuard::set("TAVRO_INBOX_PATH", (dir / "inbox.sqlite").string());
  auto state = SocketState::open();
  ASSERT_TRUE(state);

  struct NullBridge : BridgeHandler {
    Result<std::string> resolve_repository(const std::string& p) override { return p; }
    Status<> deliver_open_diff(const DiffOpenRequest&) override { return Ok{}; }
    Status<> deliver_reply_ack(const ReplyAck&) override { return Ok{}; }
  };
  auto handler = std::make_shared<NullBridge>();
  // Watches the handler without owning it; after the move below, serve_socket has the last
  // reference.
  std::weak_ptr<NullBridge> watch = handler;
  ::testing::internal::CaptureStderr();
  serve_socket(dir / "tavro.sock", *state, std::move(handler));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[tavro-socket] agent socket not yet available on Windows (named-pipe transport is a "
            "follow-up); the Tavro app runs normally, only the tavro-mcp agent bridge is inactive\n");
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(fs::exists(dir / "tavro.sock"));
}

}  // namespace
}  // namespace tavro::review
