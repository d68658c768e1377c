/*
 * Turns messages from the page into plugin calls or application commands and sends one answer back
 * for each. Bridge::call checks the page's origin, parses the message, applies permission and
 * plugin checks, then runs the plugin or hands over to the command handler; a shared Call carries
 * the answer, posts it to the main thread and rejects if dropped. Updater work runs on background
 * threads that shutdown() stops and joins. The update and job tables have no lock, so calls and
 * shutdown() must come on the main thread, while a Call may be answered from elsewhere.
 */
#include "app/shell/bridge.h"

#include <atomic>
#include <exception>
#include <thread>

#include "app/shell/answer_parts.h"
#include "app/shell/permissions.h"
#include "core/platform/process.h"
#include "core/platform/utf8.h"

namespace tavro::shell {

bool opener_allows(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char;
  // lowering makes "HTTPS:" count as "https:".
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http" || scheme == "https") return url.substr(colon).starts_with("://") && url.size() > colon + 3;
  return (scheme == "mailto" || scheme == "tel") && url.size() > colon + 1;
}

Status<> open_url(std::string_view url) {
  if (!opener_allows(url)) return fail("Not allowed to open url " + utf8::lossy(url));
  process::Command cmd;
  cmd.program = "xdg-open";
  cmd.args = {std::string(url)};
  if (auto ok = process::spawn_detached(cmd); !ok) return fail("failed to open url: " + ok.error());
  return Ok{};
}

namespace {

constexpr std::string_view kOkHead = R"({"ok":true,"value":)";

}  // namespace

// The value's text goes in as it is: a large encoded value is copied once,
// never parsed.
std::string Bridge::ok_envelope(Value value) {
  std::string text = std::move(value).dump();
  std::string env;
  // One allocation holds it all: head 19, value "5" 1 and the closing brace 1 make the 21
  // characters of {"ok":true,"value":5}.
  env.reserve(kOkHead.size() + text.size() + 1);
  env.append(kOkHead).append(text).push_back('}');
  return env;
}

std::string Bridge::page_answer(Value value) {
  if (value.read_later().empty()) return json_text::ascii_json(ok_envelope(std::move(value)));
  // Copied before dump(), which is called on the moved value and may leave no list behind.
  const std::vector<Value::Stretch> stretches = value.read_later();
  const std::string text = std::move(value).dump();
  return lazy_answer(kOkHead, text, stretches, "}");
}

std::string Bridge::error_envelope(std::string_view error) {
  Json env = {{"ok", false}, {"error", utf8::lossy(error)}};
  return env.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One pending call: answered once, from any thread, always on the main thread.
// Dropped unanswered, it rejects rather than leaving the page waiting.
class Bridge::Call {
 public:
  Call(Platform& platform, Answer answer) : platform_(platform), answer_(std::move(answer)) {}
  ~Call() {
    // exchange returns the earlier state, so among racing answers the first one sees false and
    // delivers; later ones, this destructor's included, do nothing.
    if (!done_.exchange(true)) deliver(error_envelope("the call ended without an answer"));
  }
  void resolve(Value value) {
    if (!done_.exchange(true)) deliver(page_answer(std::move(value)));
  }
  void resolve(const Json& value) { resolve(Value(value)); }
  void reject(std::string_view error) {
    if (!done_.exchange(true)) deliver(json_text::ascii_json(error_envelope(error)));
  }

 private:
  void deliver(std::string envelope) {
    // Moves answer_ away, which holds because done_ lets a single caller through.
    platform_.post([answer = std::move(answer_), envelope = std::move(envelope)] { answer(envelope); });
  }
  Platform& platform_;
  Answer answer_;
  std::atomic<bool> done_{false};
};

namespace {

std::string arg_error(std::string_view key, std::string_view cmd, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(cmd) + "`: " + std::string(why);
}

// Reads a key of the plugin arguments; fills `error` and answers nullopt when
// the value is missing (and required) or of the wrong type.
struct ArgReader {
  const Json& args;
  std::string cmd;
  // Keeps the first failure, so callers can read several keys and check once.
  std::string error;

  const Json* get(const char* key) {
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
  }
  std::optional<std::string> string(const char* key, bool required) {
    const Json* v = get(key);
    if (!v) {
      if (required && error.empty()) error = arg_error(key, cmd, "command " + std::string(cmd) + " missing required key " + key);
      return std::nullopt;
    }
    if (!v->is_string()) {
      if (error.empty()) error = arg_error(key, cmd, "expected a string");
      return std::nullopt;
    }
    return v->get<std::string>();
  }
  std::optional<std::uint64_t> number(const char* key) {
    const Json* v = get(key);
    if (!v) {
      if (error.empty()) error = arg_error(key, cmd, "command " + std::string(cmd) + " missing required key " + key);
      return std::nullopt;
    }
    // The parser stores 5 as unsigned and -1 as signed; the second test admits signed values that
    // are not negative, and 1.5 fails both.
    if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<long long>() >= 0)) {
      if (error.empty()) error = arg_error(key, cmd, "expected a non-negative integer");
      return std::nullopt;
    }
    return v->get<std::uint64_t>();
  }
  // A missing key gives the fallback; a wrong type also does, but records an error.
  bool flag(const char* key, bool fallback) {
    const Json* v = get(key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
      if (error.empty()) error = arg_error(key, cmd, "expected a boolean");
      return fallback;
    }
    return v->get<bool>();
  }
};

}  // namespace

Bridge::Bridge(Platform& platform, CommandHandler commands, UpdaterConfig updater)
    : platform_(platform),
      commands_(std::move(commands)),
      updater_(std::make_shared<Updater>(std::move(updater))) {}

void Bridge::call(std::string_view message, std::string_view page_uri, Answer answer) {
  auto call = std::make_shared<Call>(platform_, std::move(answer));
  if (!is_app_uri(page_uri)) {
    call->reject("calls are accepted only from the app's own page");
    return;
  }
  // A pasted text can end in half a surrogate pair, which JSON.stringify
  // escapes and the parser refuses: it becomes U+FFFD, and the call goes on.
  Json msg = Json::parse(json_text::without_lone_surrogates(std::string(message)), nullptr, false);
  // Parsing without exceptions yields a discarded value on failure. The type tests come in this
  // order because msg["cmd"] may be read only on an object that has the key.
  if (msg.is_discarded() || !msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    call->reject("malformed call: expected {\"cmd\": name, \"args\": object}");
    return;
  }
  std::string cmd = msg["cmd"].get<std::string>();
  Json args = msg.contains("args") ? msg["args"] : Json::object();
  try {
    if (is_plugin_command(cmd)) {
      // The permission comes first, then the registered-plugin filter, so run_plugin sees commands
      // that passed both.
      switch (check_permission(cmd)) {
        case Permission::refused:
          call->reject(utf8::lossy(cmd) + " is not allowed in window main");
          return;
        case Permission::not_supported:
          call->reject(utf8::lossy(cmd) + " is not supported on this platform");
          return;
        case Permission::granted:
          if (plugin_filter_ && !plugin_filter_(cmd)) {
            call->reject(utf8::lossy(cmd) + ": the plugin is not registered");
            return;
          }
          run_plugin(cmd, args, call);
          return;
      }
    }
    // The closure holds the Call, so the handler may answer now or later. If it throws or returns
    // false, the call is rejected unless it has been answered.
    bool handled = commands_ && commands_(cmd, std::move(args), [call](Result<Value, std::string> r) {
      if (r) call->resolve(std::move(r).value());
      else call->reject(r.error());
    });
    if (!handled) call->reject("Command " + utf8::lossy(cmd) + " not found");
  } catch (const std::exception& e) {
    call->reject(e.what());
  } catch (...) {
    call->reject("the command failed with an unknown exception");
  }
}

void Bridge::emit_now(const std::string& name, const Json& payload) {
  // Each listener gets its own event id beside the shared name and payload.
  for (const auto& l : events_.listeners(name))
    platform_.run_callback(l.handler, Json{{"event", name}, {"id", l.event_id}, {"payload", payload}});
}

void Bridge::run_plugin(const std::string& cmd, const Json& args_in, std::shared_ptr<Call> call) {
  // Arguments that are not an object are read as empty, so a required key is then reported
  // missing. The reference extends the life of the chosen temporary.
  const Json& args = args_in.is_object() ? args_in : Json::object();
  ArgReader r{args, cmd.substr(cmd.find('|') + 1), {}};
  auto done_or_reject = [&](Status<> s) {
    if (s) call->resolve(nullptr);
    else call->reject(s.error());
  };

  if (cmd == "plugin:event|listen") {
    auto event = r.string("event", true);
    auto handler = r.number("handler");
    // Both keys are required, so an empty error means both optionals hold a value and may be
    // dereferenced below.
    if (!r.error.empty()) return call->reject(r.error);
    if (!valid_event_name(*event))
      return call->reject("invalid event name: only letters, digits, '-', '/', ':' and '_' are allowed");
    call->resolve(events_.listen(*event, *handler));
  } else if (cmd == "plugin:event|unlisten") {
    auto event = r.string("event", true);
    auto id = r.number("eventId");
    if (!r.error.empty()) return call->reject(r.error);
    events_.unlisten(*event, *id);
    call->resolve(nullptr);
  } else if (cmd == "plugin:dialog|open") {
    FolderOptions o;
    o.directory = r.flag("directory", false);
    o.multiple = r.flag("multiple", false);
    o.title = r.string("title", false);
    if (!r.error.empty()) return call->reject(r.error);
    // The Call lives in the callback; if the dialog drops it unanswered, the Call's destructor
    // rejects.
    platform_.open_dialog(o, [call](Json picked) { call->resolve(picked); });
  } else if (cmd == "plugin:dialog|message") {
    MessageOptions o;
    o.message = r.string("message", true).value_or("");
    o.title = r.string("title", false);
    o.kind = r.string("kind", false).value_or("info");
    // A text other than "OkCancel", like a missing key, leaves ok_cancel false.
    o.ok_cancel = r.string("buttons", false).value_or("Ok") == "OkCancel";
    if (!r.error.empty()) return call->reject(r.error);
    platform_.message_dialog(o, [call](bool ok) { call->resolve(ok); });
  } else if (cmd == "plugin:opener|open_url") {
    auto url = r.string("url", true);
    if (!r.error.empty()) return call->reject(r.error);
    done_or_reject(open_url(*url));
  } else if (cmd == "plugin:window|start_dragging" || cmd == "plugin:window|internal_toggle_maximize") {
    auto label = r.string("label", false).value_or("main");
    if (!r.error.empty()) return call->reject(r.error);
    if (label != "main") return call->reject("window not found: " + utf8::lossy(label));
    done_or_reject(cmd == "plugin:window|start_dragging" ? platform_.start_dragging()
                                                         : platform_.toggle_maximize());
  } else if (cmd == "plugin:process|restart") {
    done_or_reject(platform_.restart());
  } else if (cmd == "plugin:updater|check") {
    updater_check(call);
  } else if (cmd == "plugin:updater|download_and_install") {
    updater_install(args, call);
  } else {
    call->reject(cmd + " is not supported on this platform");
  }
}

Bridge::~Bridge() { shutdown(); }

void Bridge::shutdown() {
  // The flag goes up before the joins so that running jobs can end early. The emptied list leaves
  // the destructor's second call nothing to join.
  stopping_.store(true);
  for (auto& job : jobs_) job.thread.join();
  jobs_.clear();
}

void Bridge::in_background(std::shared_ptr<Call> call, std::function<void(const StopFlag&)> job) {
  if (stopping_.load()) return call->reject("the updater is stopped: the program is closing");
  // Finished threads are joined here before a new one is added; done is already set, so the wait
  // is brief.
  std::erase_if(jobs_, [](Job& j) {
    if (!j.done->load()) return false;
    j.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  jobs_.push_back({std::thread([this, call, done, job = std::move(job)] {
                     // An exception leaving a thread would terminate the process, so it becomes a
                     // rejection.
                     try {
                       job(stopping_);
                     } catch (const std::exception& e) {
                       call->reject(e.what());
                     } catch (...) {
                       call->reject("the updater failed with an unknown exception");
                     }
                     // Set last, after the job has answered or failed, so that a thread seen as
                     // done has little left but to return.
                     done->store(true);
                   }),
                   done});
}

void Bridge::updater_check(std::shared_ptr<Call> call) {
  in_background(call, [this, call, updater = updater_](const StopFlag& stop) {
    auto found = updater->check(&stop);
    // Three outcomes: the check failed, it found nothing (answered with null), or it found a
    // release.
    if (!found) return call->reject(found.error());
    if (!*found) return call->resolve(nullptr);
    // next_update_ and updates_ belong to the main thread, so the release is recorded there.
    platform_.post([this, call, release = std::move(**found), current = updater->config().current_version] {
      std::uint64_t id = next_update_++;
      Json value = {{"update", id},
                    {"version", release.version},
                    {"currentVersion", current},
                    {"date", release.date ? Json(*release.date) : Json(nullptr)},
                    {"notes", release.notes}};
      // Stored before the answer goes out, so the id is known when the page sends it back.
      updates_[id] = release;
      call->resolve(value);
    });
  });
}

void Bridge::updater_install(const Json& args, std::shared_ptr<Call> call) {
  ArgReader r{args, "download_and_install", {}};
  auto id = r.number("update");
  std::optional<std::uint64_t> channel;
  // Progress is optional: without a channel id, send() below drops the events.
  if (args.contains("progress") && !args["progress"].is_null()) channel = r.number("progress");
  if (!r.error.empty()) return call->reject(r.error);
  auto it = updates_.find(*id);
  if (it == updates_.end()) return call->reject("update not found: check for updates again");
  // The release and the updater are captured by value, so the job does not touch updates_ from its
  // thread.
  in_background(call, [this, call, channel, release = it->second, updater = updater_](const StopFlag& stop) {
    // The progress events name the platform, not the bridge: they may run
    // after the bridge has gone.
    auto send = [&platform = platform_, channel](Json event) {
      if (channel)
        platform.post([&platform, id = *channel, event = std::move(event)] { platform.run_callback(id, event); });
    };
    // These callbacks refer to locals of this job and must not be kept after it ends.
    DownloadProgress progress;
    progress.started = [&](std::optional<std::uint64_t> len) {
      send({{"event", "Started"}, {"data", {{"contentLength", len ? Json(*len) : Json(nullptr)}}}});
    };
    progress.chunk = [&](std::uint64_t n) { send({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); };
    progress.finished = [&] { send({{"event", "Finished"}}); };
    auto ok = updater->download_and_install(release, progress, &stop);
    if (ok) call->resolve(nullptr);
    else call->reject(ok.error());
  });
}

}  // namespace tavro::shell
