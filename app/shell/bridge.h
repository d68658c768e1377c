#pragma once
// The page-to-native call path: one call in, exactly one JSON envelope out
// ({"ok":true,"value":…} or {"ok":false,"error":"…"}). Framework commands
// (`plugin:…`) pass the permission table and run here; every other name goes
// to the program's command handler.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/host/value.h"
#include "app/shell/app_origin.h"
#include "app/shell/events.h"
#include "app/shell/updater.h"
#include "core/platform/result.h"

namespace tavro::shell {

using Json = nlohmann::ordered_json;

// The program's commands: answers false, without calling `reply`, for a name
// it does not know. `reply` may be called from any thread, exactly once; an
// encoded value goes into the envelope as it is.
using Value = host::Value;
using CommandReply = std::function<void(Result<Value, std::string>)>;
using CommandHandler = std::function<bool(std::string_view name, Json args, CommandReply reply)>;

struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // info | warning | error
  bool ok_cancel = false;
};

struct FolderOptions {
  bool directory = true;
  bool multiple = false;
  std::optional<std::string> title;
};

// The window side of the framework commands. Everything is called on the main
// thread; `done` callbacks run there too.
class Platform {
 public:
  virtual ~Platform() = default;
  // Answers the chosen path(s), or null when cancelled.
  virtual void open_dialog(const FolderOptions& options, std::function<void(Json)> done) = 0;
  // Answers true only for OK.
  virtual void message_dialog(const MessageOptions& options, std::function<void(bool)> done) = 0;
  virtual Status<> start_dragging() = 0;
  virtual Status<> toggle_maximize() = 0;
  virtual Status<> restart() = 0;
  // Calls __TAVRO_IPC__.runCallback(id, payload) in the page.
  virtual void run_callback(std::uint64_t id, const Json& payload) = 0;
  // Runs `fn` on the main thread later; safe from any thread.
  virtual void post(std::function<void()> fn) = 0;
};

// Opens a web, mail or telephone address with the system's handler; refuses
// every other scheme.
Status<> open_url(std::string_view url);
bool opener_allows(std::string_view url);

class Bridge {
 public:
  using Answer = std::function<void(std::string text)>;

  Bridge(Platform& platform, CommandHandler commands, UpdaterConfig updater);
  // Stops and joins the updater's threads (see shutdown).
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The window is going: a check or download in flight is abandoned (its
  // call is rejected) and its thread joined; later updater calls are
  // refused. Main thread only; the platform must still be alive.
  void shutdown();

  // One call from the page. `message` is the JSON text {"cmd":…,"args":{…}};
  // `page_uri` the view's current address. `answer` runs once, on the main
  // thread, with the text for the page (page_answer).
  void call(std::string_view message, std::string_view page_uri, Answer answer);

  // Sends an event to every listener of `name`; main thread only.
  void emit_now(const std::string& name, const Json& payload);
  EventTable& events() { return events_; }

  // Which plugins were registered: a plugin command of one that was not is
  // refused. Without a filter every plugin counts as registered.
  void set_plugin_filter(std::function<bool(std::string_view cmd)> filter) { plugin_filter_ = std::move(filter); }

  static std::string ok_envelope(Value value);
  static std::string error_envelope(std::string_view error);
  // The text the page receives for a value: its envelope in ASCII
  // (json_text::ascii_json), in the lazy form (lazy_answer) when the value
  // has stretches to be read on first use.
  static std::string page_answer(Value value);

 private:
  class Call;
  void run_plugin(const std::string& cmd, const Json& args, std::shared_ptr<Call> call);
  void updater_check(std::shared_ptr<Call> call);
  void updater_install(const Json& args, std::shared_ptr<Call> call);
  // Runs `job` on a thread of its own that shutdown() stops and joins.
  void in_background(std::shared_ptr<Call> call, std::function<void(const StopFlag&)> job);

  Platform& platform_;
  CommandHandler commands_;
  std::shared_ptr<const Updater> updater_;
  EventTable events_;
  std::function<bool(std::string_view)> plugin_filter_;
  std::map<std::uint64_t, Release> updates_;  // main thread only
  std::uint64_t next_update_ = 1;
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Job> jobs_;  // main thread only
  StopFlag stopping_{false};
};

}  // namespace tavro::shell
