/*
 * Checks what a page gets back from `Bridge::call` by sending JSON messages and comparing the
 * envelopes that return. The test thread plays the main thread: the bridge posts work to
 * `FakePlatform`'s queue, from this thread or a worker, and `drain()` runs it here. A test
 * therefore drains before it reads an answer. The fixture pairs the fake window with a scripted
 * command handler that answers, fails, throws, stays silent or answers twice. The updater tests
 * build their own bridge against a local HTTP server, with signing keys made for the run.
 */
#include "app/shell/bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/shell/minisign.h"
#include "app/shell/test_support.h"

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;

// Records what the bridge asks of the window; post() queues work for the
// test's own "main loop".
class FakePlatform : public Platform {
 public:
  // Calls `done` before returning, so a dialog is answered within the same call; the copied
  // options let the test see what the bridge made of the page's arguments.
  void open_dialog(const FolderOptions& o, std::function<void(Json)> done) override {
    last_folder = o;
    done(folder_answer);
  }
  void message_dialog(const MessageOptions& o, std::function<void(bool)> done) override {
    last_message = o;
    done(message_answer);
  }
  Status<> start_dragging() override { ++drags; return Ok{}; }
  Status<> toggle_maximize() override { ++maximizes; return Ok{}; }
  // Fails on purpose, so a test can follow a platform error's text to the page.
  Status<> restart() override { return fail(std::string("restart failed: test")); }
  void run_callback(std::uint64_t id, const Json& payload) override { callbacks.emplace_back(id, payload); }
  void post(std::function<void()> fn) override {
    // Worker threads post too, so the queue needs the lock. The counters and `callbacks` have
    // none, as they are touched only on the test thread.
    std::lock_guard lock(mu);
    queue.push_back(std::move(fn));
  }
  // Runs queued work until `done` holds or time runs out.
  bool drain(const std::function<bool()>& done, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
      std::deque<std::function<void()>> work;
      {
        // The batch is taken out under the lock and run after its release. A queued function may
        // itself call `post()`, which would lock `mu` a second time on this thread; what it posts
        // runs on the next turn.
        std::lock_guard lock(mu);
        work.swap(queue);
      }
      for (auto& fn : work) fn();
      // Tested after the batch, so work already queued runs at least once, whatever the time
      // limit.
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  Json folder_answer = "/home/me/repo";
  bool message_answer = true;
  std::optional<FolderOptions> last_folder;
  std::optional<MessageOptions> last_message;
  int drags = 0, maximizes = 0;
  std::vector<std::pair<std::uint64_t, Json>> callbacks;
  std::mutex mu;
  std::deque<std::function<void()>> queue;
};

constexpr const char* kPage = "tavro://localhost/index.html";

class BridgeTest : public ::testing::Test {
 protected:
  // Sends one call and returns the parsed envelope(s) it produced.
  std::vector<Json> call(const Json& message, const char* uri = kPage) {
    // Shared with the callback, so an answer that comes after this function has returned still has
    // a vector to go into.
    auto answers = std::make_shared<std::vector<Json>>();
    bridge.call(message.dump(), uri, [answers](std::string env) { answers->push_back(Json::parse(env)); });
    platform.drain([&] { return !answers->empty(); }, 5000);
    // The condition never holds, so this keeps running queued work for the full 20 ms instead of
    // stopping at the first answer.
    platform.drain([] { return false; }, 20);  // a second answer would show up here
    return *answers;
  }
  Json one(const Json& message, const char* uri = kPage) {
    auto answers = call(message, uri);
    EXPECT_EQ(answers.size(), 1u) << message.dump();
    // A call without an answer has already failed the check above; null stands in for it so that
    // indexing an empty vector is avoided.
    return answers.empty() ? Json() : answers[0];
  }
  Json invoke(const std::string& cmd, Json args = Json::object()) { return one({{"cmd", cmd}, {"args", args}}); }
  static Json rejected(const std::string& error) { return {{"ok", false}, {"error", error}}; }
  // `Json` keeps its keys in insertion order and compares them in that order, so `ok` has to come
  // before `value` here as it does in the envelope.
  static Json resolved(const Json& value) { return {{"ok", true}, {"value", value}}; }

  FakePlatform platform;
  std::vector<std::string> seen;  // commands that reached the handler
  CommandHandler handler = [this](std::string_view name, Json args, CommandReply reply) {
    seen.emplace_back(name);
    if (name == "open_repo") {
      reply(Value(Json{{"root", args.value("path", "")}}));
    } else if (name == "fails") {
      reply(fail(std::string("Not a git repository: /x")));
    } else if (name == "throws") {
      // Leaves the handler by an exception instead of a reply; the bridge has to turn its `what()`
      // text into the rejection.
      throw std::runtime_error("boom in the body");
    } else if (name == "drops") {
      // never answers
    } else if (name == "twice") {
      // Both replies come before the handler returns. Only the first may reach the page, so the
      // expected value is 1.
      reply(Value(1));
      reply(Value(2));
    } else if (name == "later") {
      // The thread holds its own copy of `reply`, which outlives the handler's return. The answer
      // then starts on a worker and still has to arrive through the main thread's queue.
      std::thread([reply] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reply(Value("from a worker"));
      }).detach();
    } else {
      // Reports an unknown name without touching `reply`; the bridge then writes the "not found"
      // error itself.
      return false;
    }
    return true;
  };
  UpdaterConfig updater;
  // Declared last, so it is built after the platform it refers to and destroyed before it, as its
  // shutdown needs a live platform. The lambda looks up `handler` at each call.
  Bridge bridge{platform, [this](auto n, auto a, auto r) { return handler(n, std::move(a), std::move(r)); }, updater};
};

TEST_F(BridgeTest, OwnCommandsAreAnsweredWithTheEnvelope) {
  std::string text;
  bridge.call(R"({"cmd":"open_repo","args":{"path":"/r"}})", kPage, [&](std::string e) { text = e; });
  platform.drain([&] { return !text.empty(); });
  EXPECT_EQ(text, R"({"ok":true,"value":{"root":"/r"}})");
  // The page gets every answer in ASCII, values and refusals alike.
  std::vector<std::string> texts;
  for (const char* message : {"{\"cmd\":\"open_repo\",\"args\":{\"path\":\"/caf\xc3\xa9\"}}", "{\"cmd\":\"\xc3\xa9\"}"})
    bridge.call(message, kPage, [&](std::string e) { texts.push_back(e); });
  platform.drain([&] { return texts.size() == 2; });
  EXPECT_EQ(texts, (std::vector<std::string>{R"({"ok":true,"value":{"root":"/caf\u00e9"}})",
                                             R"({"ok":false,"error":"Command \u00e9 not found"})"}));
  EXPECT_EQ(invoke("fails"), rejected("Not a git repository: /x"));
  EXPECT_EQ(invoke("later"), resolved("from a worker"));
  // The byte FF can't occur in UTF-8, so it becomes U+FFFD, written EF BF BD. The envelope
  // function leaves that as raw UTF-8, without the ASCII escapes of the texts above.
  EXPECT_EQ(Bridge::error_envelope("bad \xff byte"), "{\"ok\":false,\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

TEST_F(BridgeTest, EveryCallIsAnsweredExactlyOnce) {
  EXPECT_EQ(invoke("throws"), rejected("boom in the body"));
  // The handler returns true and lets go of `reply` uncalled. The page's promise must still
  // settle, so the bridge supplies this error.
  EXPECT_EQ(invoke("drops"), rejected("the call ended without an answer"));
  EXPECT_EQ(invoke("twice"), resolved(1));
  // Command names are matched with their case: `open_repo` is known, `Open_repo` is not.
  EXPECT_EQ(invoke("Open_repo"), rejected("Command Open_repo not found"));
  EXPECT_EQ(one(Json("not an object")), rejected("malformed call: expected {\"cmd\": name, \"args\": object}"));
}

// A pasted comment can hold half a surrogate pair; the call still runs, with
// U+FFFD in its place, and every other escape reaches the command unchanged.
TEST_F(BridgeTest, LoneSurrogatesInArgumentsBecomeReplacementCharacters) {
  // Some expected strings are split, as in `"\xBD" "b"`, because a hex escape takes every hex
  // digit that follows: unsplit, the `b` would be read as part of the number.
  struct Case {
    const char* path;  // as JSON.stringify writes it
    const char* want;  // UTF-8
  } cases[] = {
      {R"(a\ud800b)", "a\xEF\xBF\xBD" "b"},                           // a high surrogate alone
      {R"(end\udbff)", "end\xEF\xBF\xBD"},                             // at the end of the text
      {R"(\udc00x)", "\xEF\xBF\xBD" "x"},                              // a low surrogate alone
      {R"(\ude00\ud83d)", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // a pair in the wrong order
      {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},      // a high one, then a whole pair
      {R"(\ud83d\u0041)", "\xEF\xBF\xBD" "A"},                         // followed by another escape
      {R"(\uD83D\uDE00 ok)", "\xF0\x9F\x98\x80 ok"},                    // a pair, in capitals, kept
      {R"(\\ud800 \\\ud800)", "\\ud800 \\\xEF\xBF\xBD"},             // an escaped backslash is no escape
      {R"(tab\t\"q\" \u00e9)", "tab\t\"q\" \xC3\xA9"},
  };
  for (const auto& c : cases) {
    // Joined as text because `path` is already escaped JSON. Passing it through `dump()` would
    // escape its backslashes again, and the command would receive the escapes as plain characters.
    std::string message = std::string(R"({"cmd":"open_repo","args":{"path":")") + c.path + R"("}})";
    std::vector<Json> answers;
    bridge.call(message, kPage, [&](std::string env) { answers.push_back(Json::parse(env)); });
    platform.drain([&] { return !answers.empty(); }, 5000);
    ASSERT_EQ(answers.size(), 1u) << c.path;
    EXPECT_EQ(answers[0], resolved({{"root", c.want}})) << c.path;
  }
  EXPECT_EQ(one(Json("not an object")), rejected("malformed call: expected {\"cmd\": name, \"args\": object}"));
}

TEST_F(BridgeTest, CallsFromAnotherPageRunNothing) {
  // The list covers a web page, the app's scheme with another host, a blank page and a view with
  // no address.
  for (const char* uri : {"https://example.com/", "tavro://evil/index.html", "about:blank", ""}) {
    auto answer = one({{"cmd", "open_repo"}, {"args", {{"path", "/r"}}}}, uri);
    EXPECT_EQ(answer, rejected("calls are accepted only from the app's own page")) << uri;
  }
  // A refused call must stop before the handler; an error envelope alone would not show that the
  // command had not run.
  EXPECT_TRUE(seen.empty());
}

TEST_F(BridgeTest, FrameworkCommandsPassThePermissionTable) {
  // Three refusals are kept apart here: a name the permission table rejects, a permitted name with
  // no implementation on this platform, and a permitted command aimed at a window that does not
  // exist.
  EXPECT_EQ(invoke("plugin:window|set_title", {{"title", "x"}}), rejected("plugin:window|set_title is not allowed in window main"));
  EXPECT_EQ(invoke("plugin:fs|read_file"), rejected("plugin:fs|read_file is not allowed in window main"));
  EXPECT_EQ(invoke("plugin:window|close", {{"label", "main"}}),
            rejected("plugin:window|close is not supported on this platform"));
  EXPECT_EQ(invoke("plugin:app|framework_version"), rejected("plugin:app|framework_version is not supported on this platform"));
  EXPECT_TRUE(seen.empty()) << "plugin names never reach the command handler";
  EXPECT_EQ(invoke("plugin:window|start_dragging", {{"label", "main"}}), resolved(nullptr));
  EXPECT_EQ(invoke("plugin:window|internal_toggle_maximize", {{"label", "main"}}), resolved(nullptr));
  EXPECT_EQ(invoke("plugin:window|start_dragging", {{"label", "other"}}), rejected("window not found: other"));
  // Still 1 after two drag calls: the one labelled `other` was refused before it reached the
  // platform.
  EXPECT_EQ(platform.drags, 1);
  EXPECT_EQ(platform.maximizes, 1);
  EXPECT_EQ(invoke("plugin:process|restart"), rejected("restart failed: test"));

  // The same dialog command works in another test without a filter, so the refusal below comes
  // from the filter alone.
  bridge.set_plugin_filter([](std::string_view cmd) { return !cmd.starts_with("plugin:dialog"); });
  EXPECT_EQ(invoke("plugin:dialog|open", {{"directory", true}}),
            rejected("plugin:dialog|open: the plugin is not registered"));
}

TEST_F(BridgeTest, EventsReachListenersUntilUnlistenOrReload) {
  // `handler` is the page's callback id, 7 or 8. The value answered is the listener's own id,
  // which `unlisten` and each delivered event use.
  Json first = invoke("plugin:event|listen", {{"event", "working-tree-changed"}, {"target", "any"}, {"handler", 7}});
  Json second = invoke("plugin:event|listen", {{"event", "tavro://open-diff"}, {"target", "any"}, {"handler", 8}});
  ASSERT_TRUE(first["ok"].get<bool>() && second["ok"].get<bool>());
  EXPECT_NE(first["value"], second["value"]);
  bridge.emit_now("working-tree-changed", {{"root", "/r/"}});
  // Two listeners exist, but only the one for this event name is called.
  ASSERT_EQ(platform.callbacks.size(), 1u);
  EXPECT_EQ(platform.callbacks[0].first, 7u);
  EXPECT_EQ(platform.callbacks[0].second,
            (Json{{"event", "working-tree-changed"}, {"id", first["value"]}, {"payload", {{"root", "/r/"}}}}));
  EXPECT_EQ(invoke("plugin:event|unlisten", {{"event", "working-tree-changed"}, {"eventId", first["value"]}}),
            resolved(nullptr));
  bridge.emit_now("working-tree-changed", nullptr);
  EXPECT_EQ(platform.callbacks.size(), 1u);
  bridge.events().clear();  // what a reload does
  bridge.emit_now("tavro://open-diff", nullptr);
  // The second listener was never unlistened, so the count stays at 1 only because `clear()`
  // removed it.
  EXPECT_EQ(platform.callbacks.size(), 1u);

  EXPECT_EQ(invoke("plugin:event|listen", {{"event", "bad name!"}, {"target", "any"}, {"handler", 1}})["ok"], false);
  EXPECT_EQ(invoke("plugin:event|listen", {{"event", "x"}, {"target", "any"}}),
            rejected("invalid args `handler` for command `listen`: command listen missing required key handler"));
}

TEST_F(BridgeTest, DialogsAnswerThePickedPathOrWhetherOkWasChosen) {
  EXPECT_EQ(invoke("plugin:dialog|open", {{"directory", true}, {"multiple", false}, {"title", "Open repository"}}),
            resolved("/home/me/repo"));
  ASSERT_TRUE(platform.last_folder);
  EXPECT_TRUE(platform.last_folder->directory);
  EXPECT_EQ(platform.last_folder->title, "Open repository");
  // Null stands for a cancelled dialog. It resolves the call with null and is not treated as an
  // error.
  platform.folder_answer = nullptr;
  EXPECT_EQ(invoke("plugin:dialog|open", {{"directory", true}}), resolved(nullptr));

  EXPECT_EQ(invoke("plugin:dialog|message", {{"message", "Replace?"}, {"kind", "warning"}, {"buttons", "OkCancel"}}),
            resolved(true));
  EXPECT_TRUE(platform.last_message->ok_cancel);
  EXPECT_EQ(platform.last_message->kind, "warning");
  platform.message_answer = false;
  EXPECT_EQ(invoke("plugin:dialog|message", {{"message", "Replace?"}, {"buttons", "OkCancel"}}), resolved(false));
}

TEST_F(BridgeTest, TheOpenerTakesOnlyWebMailAndPhoneAddresses) {
  std::string t = (fs::temp_directory_path() / "tavro-opener-XXXXXX").string();
  fs::path dir = ::mkdtemp(t.data());
  fs::path log = dir / "opened";
  {
    std::ofstream fake(dir / "xdg-open");
    fake << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
  }
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
  // Each is refused for its own reason: `http:` has a permitted scheme but nothing after it, while
  // `--help` and the plain path have no scheme at all.
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "ftp://x/", "/usr/bin/xterm", "http:", "--help"})
    EXPECT_EQ(invoke("plugin:opener|open_url", {{"url", url}}), rejected(std::string("Not allowed to open url ") + url));
  for (const char* url : {"https://claude.ai/download", "mailto:me@example.com", "tel:+123"})
    EXPECT_EQ(invoke("plugin:opener|open_url", {{"url", url}}), resolved(nullptr)) << url;
  ::setenv("PATH", old_path.c_str(), 1);
  std::string opened;
  // Other processes write the log, so it is read again until it holds three lines, for about 2
  // seconds at most (200 tries, 10 ms apart). The checks below do not depend on the order of the
  // lines.
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(log);
    opened.assign(std::istreambuf_iterator<char>(in), {});
    if (std::count(opened.begin(), opened.end(), '\n') == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(opened.find("https://claude.ai/download\n"), std::string::npos);
  EXPECT_NE(opened.find("mailto:me@example.com\n"), std::string::npos);
  EXPECT_NE(opened.find("tel:+123\n"), std::string::npos);
  fs::remove_all(dir);
}

// The updater of version 0.14.0 reading `server`'s release record.
UpdaterConfig loopback_updater(testing::HttpServer& server, const minisign::KeyPair& keys, const fs::path& dir) {
  UpdaterConfig config;
  config.endpoint = server.url("/latest.json");
  config.public_key = minisign::public_key_file(keys.public_key);
  config.current_version = "0.14.0";
  config.install_dir = dir;
  // The test server speaks plain HTTP on the local machine, so the configuration has to permit
  // that.
  config.allow_loopback_http = true;
  return config;
}

TEST(BridgeUpdater, CheckKeepsTheUpdateAndInstallReportsProgress) {
  testing::HttpServer server;
  std::string t = (fs::temp_directory_path() / "tavro-bridge-update-XXXXXX").string();
  fs::path dir = ::mkdtemp(t.data());
  auto keys = minisign::generate_key_pair();
  // The signature in the release record is made over these exact bytes, so the served archive and
  // the signed one must be the same string.
  std::string archive = testing::make_tar_gz({{"tavro_app", "new"}, {"tavro-mcp", "new"}});
  server.set("/a.tar.gz", archive);
  server.set(
      "/latest.json",
      Json{{"version", "1.0.0"},
           {"notes", "n"},
           {"url", server.url("/a.tar.gz")},
           {"signature", minisign::sign(keys, archive, release_trusted_comment("a.tar.gz", "1.0.0", kReleaseTarget))}}
          .dump());
  UpdaterConfig config = loopback_updater(server, keys, dir);
  FakePlatform platform;
  // No command handler is needed, since this test sends only `plugin:` names.
  Bridge bridge(platform, nullptr, config);
  auto send = [&](const Json& msg) {
    Json answer;
    bridge.call(msg.dump(), kPage, [&](std::string e) { answer = Json::parse(e); });
    EXPECT_TRUE(platform.drain([&] { return !answer.is_null(); }));
    return answer;
  };
  Json found = send({{"cmd", "plugin:updater|check"}, {"args", Json::object()}});
  ASSERT_EQ(found["ok"], true) << found.dump();
  EXPECT_EQ(found["value"]["version"], "1.0.0");
  EXPECT_EQ(found["value"]["currentVersion"], "0.14.0");
  // The release record above names no date, and the page gets an explicit null for it.
  EXPECT_EQ(found["value"]["date"], nullptr);
  EXPECT_EQ(found["value"]["notes"], "n");
  Json done = send({{"cmd", "plugin:updater|download_and_install"},
                    {"args", {{"update", found["value"]["update"]}, {"progress", 42}}}});
  EXPECT_EQ(done, (Json{{"ok", true}, {"value", nullptr}}));
  // The least possible is one `Started`, one `Progress` and one `Finished`; the number of
  // `Progress` events depends on how the transfer is split, so only a lower bound is checked.
  ASSERT_GE(platform.callbacks.size(), 3u);
  for (auto& [id, _] : platform.callbacks) EXPECT_EQ(id, 42u);
  EXPECT_EQ(platform.callbacks.front().second,
            (Json{{"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
  EXPECT_EQ(platform.callbacks[1].second["event"], "Progress");
  EXPECT_EQ(platform.callbacks.back().second, (Json{{"event", "Finished"}}));
  // 999 is not an id that the check handed out, so there is no kept release to install.
  Json missing = send({{"cmd", "plugin:updater|download_and_install"}, {"args", {{"update", 999}}}});
  EXPECT_EQ(missing["ok"], false);
  // The offered version now equals the running one, so the check succeeds with null, meaning there
  // is no update.
  server.set("/latest.json", Json{{"version", "0.14.0"}}.dump());
  EXPECT_EQ(send({{"cmd", "plugin:updater|check"}, {"args", Json::object()}}), (Json{{"ok", true}, {"value", nullptr}}));
  fs::remove_all(dir);
}

// The window closes while an update downloads: the transfer stops, its call
// is rejected, and no thread is left holding the bridge or the window.
TEST(BridgeUpdater, ClosingDuringADownloadStopsIt) {
  testing::HttpServer server;
  auto keys = minisign::generate_key_pair();
  server.stall("/a.tar.gz");
  // The signature does not belong to the archive, but the stalled transfer never gets far enough
  // for it to be compared.
  server.set("/latest.json", Json{{"version", "1.0.0"},
                                  {"url", server.url("/a.tar.gz")},
                                  {"signature", minisign::sign(keys, "whatever", "c")}}
                                 .dump());
  std::string t = (fs::temp_directory_path() / "tavro-bridge-stop-XXXXXX").string();
  fs::path dir = ::mkdtemp(t.data());
  UpdaterConfig config = loopback_updater(server, keys, dir);
  FakePlatform platform;
  // Held by pointer so that the test can destroy the bridge midway while the platform and its
  // queue live on.
  auto bridge = std::make_unique<Bridge>(platform, nullptr, config);
  auto answers = std::make_shared<std::vector<Json>>();
  auto send = [&](const Json& msg) {
    bridge->call(msg.dump(), kPage, [answers](std::string e) { answers->push_back(Json::parse(e)); });
  };
  send({{"cmd", "plugin:updater|check"}, {"args", Json::object()}});
  ASSERT_TRUE(platform.drain([&] { return !answers->empty(); }));
  ASSERT_EQ((*answers)[0]["ok"], true) << (*answers)[0].dump();
  send({{"cmd", "plugin:updater|download_and_install"},
        {"args", {{"update", (*answers)[0]["value"]["update"]}, {"progress", 7}}}});
  // Waits until the server has seen the request; shutting down earlier could stop the job before
  // any transfer had begun.
  ASSERT_TRUE(platform.drain([&] { return server.hits("/a.tar.gz") == 1; }));

  bridge->shutdown();  // what the window's end does
  EXPECT_TRUE(platform.drain([&] { return server.client_gone("/a.tar.gz"); }, 5000)) << "the download went on";
  // The rejection is delivered through the queue, so it still has to be drained after `shutdown()`
  // has returned.
  ASSERT_TRUE(platform.drain([&] { return answers->size() == 2; }));
  EXPECT_EQ((*answers)[1]["ok"], false);
  EXPECT_NE((*answers)[1]["error"].get<std::string>().find("stopped"), std::string::npos) << (*answers)[1].dump();
  // A call made after shutdown is refused but still answered, so the page is not left waiting.
  send({{"cmd", "plugin:updater|check"}, {"args", Json::object()}});
  ASSERT_TRUE(platform.drain([&] { return answers->size() == 3; }));
  EXPECT_EQ((*answers)[2]["ok"], false);
  bridge.reset();
  platform.drain([] { return false; }, 50);  // what is still queued runs without the bridge
  // An abandoned download must leave no partial file in the install directory.
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavro::shell
