/*
 * Tests the hand-over of requests to the page against a recording host that writes down emissions
 * and window calls in one list, so their relative order can be compared. The fixture shares one
 * OpenDiffDelivery between the bridge and the test, which lets a test look at the queue while it
 * drives deliver_open_diff and the ready command. The last test starts the socket task through a
 * spawner that runs it in place.
 */
#include "app/review/delivery.h"

#include <gtest/gtest.h>

#include "app/review/commands.h"
#include "app/review/test_support.h"

namespace tavro::review {
namespace {

using testing::EnvGuard;
using testing::TempDir;

// Records what the back end asks of the window, in order.
class RecordingHost : public host::Host {
 public:
  // on_emit runs first, so a callback that needed a lock still held by the emitter would hang
  // here. Failed attempts are counted too, and clearing calls does not reset the count:
  // fail_emit_at is an index over the whole life of the host.
  Status<> emit(const std::string& event, const host::Json& payload) override {
    if (on_emit) on_emit();
    if (fail_emit_at && emitted_ == *fail_emit_at) {
      ++emitted_;
      calls.push_back("emit-failed " + event);
      return fail(std::string("the page is gone"));
    }
    ++emitted_;
    calls.push_back("emit " + event + " " + payload.dump());
    return Ok{};
  }
  Status<> unminimize() override { return window("unminimize"); }
  Status<> show() override { return window("show"); }
  Status<> set_focus() override { return window("set_focus"); }
  // Runs the function in place, so the window calls land in the list right after "post" and no
  // event loop is needed.
  void post_to_event_loop(std::function<void()> fn) override {
    calls.push_back("post");
    fn();
  }

  std::vector<std::string> calls;
  std::optional<int> fail_emit_at;  // index of the emission that fails
  bool has_window = true;
  std::function<void()> on_emit;

 private:
  // The call is recorded before the window check, so an attempt without a window still shows up in
  // the list.
  Status<> window(const char* what) {
    calls.push_back(what);
    if (!has_window) return fail(std::string("no window main"));
    return Ok{};
  }
  int emitted_ = 0;
};

// The id goes into the commit as well: request("1") carries commit "c1", so payloads of different
// requests differ.
DiffOpenRequest request(const std::string& id) {
  return {id, "/r/", DiffSource{DiffSource::Commit{"c" + id}}};
}

std::string emitted(const std::string& id) {
  return std::string("emit tavro://open-diff ") + to_json(request(id)).dump();
}

const std::vector<std::string> kForward = {"post", "unminimize", "show", "set_focus"};

class DeliveryTest : public ::testing::Test {
 protected:
  // Flattens the expected pieces: {kForward, kForward} becomes eight entries, four for each
  // request.
  std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  RecordingHost host_;
  std::shared_ptr<OpenDiffDelivery> delivery_ = std::make_shared<OpenDiffDelivery>();
  // Must stay declared after host_ and delivery_, since members are initialised in declaration
  // order and the bridge takes both. The resolver accepts paths under "/repo/" and fails for
  // others.
  AppBridge bridge_{host_, delivery_, [](const std::string& path) -> Result<std::string> {
                      if (path.rfind("/repo/", 0) == 0) return std::string("/repo/");
                      return fail(std::string("could not find repository"));
                    }};
};

TEST_F(DeliveryTest, QueuedUntilReadyThenEmittedInArrivalOrder) {
  ASSERT_TRUE(bridge_.deliver_open_diff(request("1")));
  ASSERT_TRUE(bridge_.deliver_open_diff(request("2")));
  EXPECT_EQ(host_.calls, concat({kForward, kForward}));  // brought forward after each
  EXPECT_EQ(delivery_->pending().size(), 2u);

  // The lock is not held while emitting: the host may look at the queue.
  host_.on_emit = [this] { (void)delivery_->listener_ready(); };
  // Drops the eight window entries, so that the comparison below covers the flush alone.
  host_.calls.clear();
  auto ready = open_diff_listener_ready(host_, *delivery_);
  ASSERT_TRUE(ready) << ready.error();
  EXPECT_EQ(*ready, Json(nullptr));
  EXPECT_EQ(host_.calls, (std::vector<std::string>{emitted("1"), emitted("2")}));
  EXPECT_TRUE(delivery_->pending().empty());

  host_.calls.clear();
  ASSERT_TRUE(open_diff_listener_ready(host_, *delivery_));  // a second call emits nothing
  EXPECT_TRUE(host_.calls.empty());

  // With the flag set the request skips the queue, and its emission comes before the window calls.
  ASSERT_TRUE(bridge_.deliver_open_diff(request("3")));  // now at once, then the window
  EXPECT_EQ(host_.calls, concat({{emitted("3")}, kForward}));
  EXPECT_TRUE(delivery_->pending().empty());
}

TEST_F(DeliveryTest, DirectEmissionFailureLeavesTheWindowAlone) {
  ASSERT_TRUE(mark_listener_ready(*delivery_, host_));
  // The queue was empty when the listener became ready, so nothing has been emitted yet and index
  // 0 is the direct emission below.
  host_.fail_emit_at = 0;
  auto r = bridge_.deliver_open_diff(request("1"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the page is gone");
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"emit-failed tavro://open-diff"}));
  EXPECT_TRUE(delivery_->pending().empty());
}

TEST_F(DeliveryTest, FailureDuringTheFlushDropsTheRestAndStaysReady) {
  for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(bridge_.deliver_open_diff(request(id)));
  host_.calls.clear();
  // Queueing emitted nothing, so the flush starts at index 0: request 1 goes out, request 2 fails
  // and request 3 is not attempted.
  host_.fail_emit_at = 1;
  auto r = open_diff_listener_ready(host_, *delivery_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the page is gone");
  EXPECT_EQ(host_.calls, (std::vector<std::string>{emitted("1"), "emit-failed tavro://open-diff"}));
  EXPECT_TRUE(delivery_->listener_ready());
  EXPECT_TRUE(delivery_->pending().empty());
  host_.calls.clear();
  // The failure index is already passed, so an emission here would succeed and show in calls; the
  // list stays empty because the dropped requests are gone from the queue.
  ASSERT_TRUE(open_diff_listener_ready(host_, *delivery_));
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(DeliveryTest, MissingWindowDoesNotFailDelivery) {
  host_.has_window = false;
  EXPECT_TRUE(bridge_.deliver_open_diff(request("1")));
  // This flushes request 1, so the next delivery takes the direct path and both paths are tried
  // without a window.
  ASSERT_TRUE(mark_listener_ready(*delivery_, host_));
  EXPECT_TRUE(bridge_.deliver_open_diff(request("2")));
}

TEST_F(DeliveryTest, ReplyAcksGoOutAtOnce) {
  ASSERT_TRUE(bridge_.deliver_reply_ack({"m1", ReplyStatus::Completed, "done", std::nullopt}));
  EXPECT_EQ(host_.calls, (std::vector<std::string>{
                             R"(emit tavro://reply-ack {"messageId":"m1","status":"completed","detail":"done"})"}));
  // The first ack used index 0, so index 1 makes the second one fail.
  host_.fail_emit_at = 1;
  auto r = bridge_.deliver_reply_ack({"m2", ReplyStatus::Error, std::nullopt, "s"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the page is gone");
  EXPECT_EQ(host_.calls.size(), 2u);  // no window call
}

TEST_F(DeliveryTest, ResolveRepositoryGivesTheRootOrPathAndMessage) {
  auto root = bridge_.resolve_repository("/repo/src/deep");
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, "/repo/");
  auto none = bridge_.resolve_repository("/nowhere");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "/nowhere: could not find repository");
}

TEST(StartSocketBridge, RunsTheSocketTaskOnTheGivenSpawner) {
  EnvGuard env;
  TempDir dir;
  EnvGuard::set("TAVRO_INBOX_PATH", (dir / "inbox.sqlite").string());
  EnvGuard::set("TAVRO_SOCKET_PATH", (dir / "tavro.sock").string());
  auto state = SocketState::open();
  ASSERT_TRUE(state);
  RecordingHost host;
  int spawned = 0;
  ::testing::internal::CaptureStderr();
  // The spawner calls the task in place, so serve_socket has returned and its message is in the
  // captured stderr by the time this call ends.
  start_socket_bridge(host, *state, std::make_shared<OpenDiffDelivery>(),
                      [](const std::string& p) -> Result<std::string> { return p; },
                      [&](std::function<void()> fn) {
                        ++spawned;
                        fn();
                      });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(spawned, 1);
  EXPECT_NE(err.find("[tavro-socket] agent socket not yet available"), std::string::npos);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace tavro::review
