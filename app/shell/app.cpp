/*
 * Runs the desktop application: a builder gathers plugins, command handler and setup hook into an
 * App, whose main loop joins the web view to the bridge. Builder::run stores the context, App::run
 * prepares web context, bridge and answer parts, and a high-priority idle callback then creates
 * the window and calls the setup hook. Page messages enter at page_call and go to the bridge, or
 * straight to the held answers when they ask for a part. Window state belongs to the main thread,
 * so other threads hand work over through post() and read the atomic window_alive_.
 */
#include "app/shell/app.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "app/shell/answer_parts.h"
#include "app/shell/bridge_script.h"
#include "app/shell/dialogs.h"
#include "app/shell/dropped_paths.h"
#include "app/shell/gobject_ptr.h"
#include "app/shell/window.h"
#include "core/platform/fatal.h"
#include "core/platform/process.h"

namespace tavro::shell {

namespace fs = std::filesystem;

namespace {

struct Posted {
  std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
  // Ownership comes back from the raw pointer here, so the closure is freed on return;
  // G_SOURCE_REMOVE then keeps the idle source from running again on a freed pointer.
  std::unique_ptr<Posted> posted(static_cast<Posted*>(data));
  host::run_posted_work(posted->fn);
  return G_SOURCE_REMOVE;
}

}  // namespace

// The running application: the window, its web view and the bridge. Lives
// from the builder's creation to the end of the process.
class App final : public host::Host, public Platform, public WindowEvents {
 public:
  explicit App(Launch launch) : launch_(std::move(launch)) {}

  Launch launch_;
  std::set<Plugin> plugins_;
  CommandHandler commands_;
  std::function<void(App&)> setup_;
  AppContext context_;
  std::unique_ptr<Bridge> bridge_;
  GObjectPtr<WebKitWebContext> web_context_;
  Window window_;
  // The one piece of window state that emit() and on_window() read on the caller's thread; window_
  // itself is left to the main thread.
  std::atomic<bool> window_alive_{false};
  std::size_t test_messages_answered_ = 0;  // main thread only
  std::unique_ptr<AnswerParts> parts_;        // main thread only

  // ---- host::Host ----
  Status<> emit(const std::string& event, const Json& payload) override {
    // Ok means the event was queued, not delivered. The window can go between the check here and
    // the posted work, so the work looks at the view again on the main thread.
    if (!valid_event_name(event))
      return fail(std::string("invalid event name: only letters, digits, '-', '/', ':' and '_' are allowed"));
    if (!window_alive_) return fail(std::string("window main is not available"));
    post([this, event, payload] {
      if (window_.view && bridge_) bridge_->emit_now(event, payload);
    });
    return Ok{};
  }
  Status<> unminimize() override {
    return on_window([](GtkWindow* w) { gtk_window_deiconify(w); });
  }
  Status<> show() override {
    return on_window([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  }
  Status<> set_focus() override {
    return on_window([](GtkWindow* w) { gtk_window_present(w); });
  }
  void post_to_event_loop(std::function<void()> fn) override { post(std::move(fn)); }

  // ---- Platform ----
  void post(std::function<void()> fn) override {
    // Equal priority keeps posted work in the order it was posted, and other threads may call this
    // because GLib locks the main context.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted{std::move(fn)}, nullptr);
  }
  void run_callback(std::uint64_t id, const Json& payload) override;
  void open_dialog(const FolderOptions& options, std::function<void(Json)> done) override {
    open_folder_dialog(dialog_parent(), options, std::move(done));
  }
  void message_dialog(const MessageOptions& options, std::function<void(bool)> done) override {
    show_message_dialog(dialog_parent(), options, std::move(done));
  }
  Status<> start_dragging() override { return start_window_drag(window_.window); }
  Status<> toggle_maximize() override { return toggle_window_maximized(window_.window); }
  Status<> restart() override;

  // ---- WindowEvents ----
  void page_call(JSCValue* message, WebKitScriptMessageReply* reply) override;
  void open_elsewhere(const std::string& uri) override {
    if (has_plugin(Plugin::opener) && opener_allows(uri)) (void)open_url(uri);
  }
  // A new document has no listeners yet, nor parts to fetch.
  void page_replaced() override {
    // run() creates the bridge and the parts before it creates the window, so neither pointer is
    // checked here.
    bridge_->events().clear();
    parts_->new_page();
  }
  bool page_dialog(WebKitScriptDialog* dialog) override {
    return has_plugin(Plugin::dialog) && show_script_dialog(dialog_parent(), dialog);
  }
  void files_dropped(const std::vector<std::string>& uris) override;
  void window_destroyed() override {
    // The flag drops first so that new emits fail at once; clearing window_ makes work already
    // queued find null pointers and do nothing. Quitting the loop lets run() go on to stop the
    // bridge.
    window_alive_ = false;
    window_ = {};
    gtk_main_quit();
  }
  WebKitWebView* automation_view() override { return window_.view; }

  bool has_plugin(Plugin p) const { return plugins_.count(p) != 0; }
  int run();

 private:
  Status<> on_window(std::function<void(GtkWindow*)> fn) {
    if (!window_alive_) return fail(std::string("window main is not available"));
    post([this, fn = std::move(fn)] {
      if (window_.window) fn(window_.window);
    });
    return Ok{};
  }
  DialogParent dialog_parent() { return {window_.window, &launch_, context_.product_name, &test_messages_answered_}; }
  // Automation only: benchmarks time an answer from the moment it leaves.
  void log_answer(std::size_t bytes) const;
  void reply_part(JSCContext* js, WebKitScriptMessageReply* reply, const std::string& request, const char* uri);
  void call_in_page(const char* body, GVariantBuilder& args);
};

// ---- calls from the page ----
namespace {

void reply_text(JSCContext* js, WebKitScriptMessageReply* reply, BytesPtr text) {
  GObjectPtr<JSCValue> answer(jsc_value_new_string_from_bytes(js, text.get()));
  webkit_script_message_reply_return_value(reply, answer.get());
}

}  // namespace

void App::page_call(JSCValue* value, WebKitScriptMessageReply* reply) {
  std::string message;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    if (text) message = text.get();
  }
  const char* uri = window_.view ? webkit_web_view_get_uri(window_.view) : nullptr;
  // Part requests skip the bridge and are answered within this call, so no reference to the reply
  // is taken for them.
  if (AnswerParts::is_part_request(message)) return reply_part(jsc_value_get_context(value), reply, message, uri);
  // The bridge posts its answers, so they come after this handler has returned; the script context
  // and the reply need references of their own until then.
  auto js = share(ref_object(jsc_value_get_context(value)));
  auto pending = share(ScriptReplyPtr(webkit_script_message_reply_ref(reply)));
  // An answer that comes after its page was replaced is dropped, not held.
  bridge_->call(message, uri ? uri : "", [this, js, pending, page = parts_->page()](std::string answer) {
    // Logged before hold(), so the size is that of the whole answer, not of what hold() returns.
    log_answer(answer.size());
    reply_text(js.get(), pending.get(), bytes_of(parts_->hold(std::move(answer), page)));
  });
}

// A part goes out as a stretch of the held answer, never copied here.
void App::reply_part(JSCContext* js, WebKitScriptMessageReply* reply, const std::string& request, const char* uri) {
  // Bridge::call checks the page's origin, but part requests do not pass through it, so the check
  // is made here.
  auto part = uri && is_app_uri(uri) ? parts_->take(request) : fail(std::string("not the app's page"));
  if (!part) {
    // A part's text may hold anything, so the reason comes as [why]; the
    // script world rejects the call with it.
    const char* why[] = {part.error().c_str(), nullptr};
    GObjectPtr<JSCValue> lost(jsc_value_new_array_from_strv(js, why));
    webkit_script_message_reply_return_value(reply, lost.get());
    return;
  }
  // The Part moves to the heap because the bytes point into its answer's text: the free function
  // deletes it once the last reference to the GBytes is gone.
  auto* kept = new AnswerParts::Part(std::move(*part));
  BytesPtr bytes(g_bytes_new_with_free_func(kept->answer->data() + kept->offset, kept->size,
                                            [](gpointer p) { delete static_cast<AnswerParts::Part*>(p); }, kept));
  reply_text(js, reply, std::move(bytes));
}

void App::log_answer(std::size_t bytes) const {
  auto path = test_setting(launch_, "TAVRO_TEST_ANSWER_LOG");
  if (!path) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (FILE* f = std::fopen(path->c_str(), "a")) {
    // Writes the size and the wall-clock time in milliseconds: 1024 bytes at 2 s and 500000000 ns
    // gives "1024 2500.000".
    std::fprintf(f, "%zu %.3f\n", bytes, now.tv_sec * 1e3 + now.tv_nsec / 1e6);
    std::fclose(f);
  }
}

// ---- dropped files ----
// Runs `body` in the page world with `args` (an a{sv} builder), on the app's page only.
void App::call_in_page(const char* body, GVariantBuilder& args) {
  // Ending the builder comes before the page check because it also releases the builder; the
  // result is a floating variant, which the WebKit call takes over.
  GVariant* vars = g_variant_builder_end(&args);
  const char* uri = window_.view ? webkit_web_view_get_uri(window_.view) : nullptr;
  if (!uri || !is_app_uri(uri)) {
    VariantPtr unsent(g_variant_ref_sink(vars));  // takes the floating reference and drops it
    return;
  }
  webkit_web_view_call_async_javascript_function(window_.view, body, -1, vars, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

void App::files_dropped(const std::vector<std::string>& uris) {
  std::string paths = Json(local_paths_from_uris(uris)).dump();
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "paths", g_variant_new_string(paths.c_str()));
  call_in_page(kDroppedPathsBody, args);
}

void App::run_callback(std::uint64_t id, const Json& payload) {
  // Bytes that are not valid UTF-8 become U+FFFD; the default error handler would throw instead.
  std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  // Script numbers are doubles, so an id passes exactly up to 2^53.
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
  call_in_page(kRunCallbackBody, args);
}

Status<> App::restart() {
  if (launch_.executable.empty()) return fail(std::string("restart failed: the program's path is unknown"));
  process::Command cmd;
  cmd.program = launch_.executable;
  cmd.args = launch_.args;
  // The new process is started first: if that fails, the window stays open and the caller gets the
  // reason.
  if (auto ok = process::spawn_detached(cmd); !ok) return fail("restart failed: " + ok.error());
  if (window_.window) gtk_window_close(window_.window);
  return Ok{};
}

int App::run() {
  if (!gtk_init_check(nullptr, nullptr))
    tavro::fatal("error while running tavro: cannot initialize GTK (is a display available?)");
  web_context_ = create_web_context(context_, launch_.automation, *this);
  UpdaterConfig updater;
  updater.endpoint = context_.updater_endpoint;
  updater.public_key = context_.updater_pubkey;
  updater.current_version = context_.version;
  updater.allow_loopback_http = context_.updater_allow_loopback_http;
  // Only a test build, and only in automation mode, takes its update source
  // from the test, which serves releases on a free loopback port with its own key.
  if (updater.allow_loopback_http) {
    if (auto v = test_setting(launch_, "TAVRO_TEST_UPDATER_ENDPOINT")) updater.endpoint = *v;
    if (auto v = test_setting(launch_, "TAVRO_TEST_UPDATER_PUBKEY")) updater.public_key = *v;
  }
  updater.install_dir = fs::path(launch_.executable).parent_path();
  bridge_ = std::make_unique<Bridge>(*this, commands_, std::move(updater));
  std::size_t part_size = AnswerParts::kDefaultPartSize;
  // Tests cut small answers into many parts.
  if (auto v = test_setting(launch_, "TAVRO_TEST_ANSWER_PART")) part_size = std::strtoull(v->c_str(), nullptr, 10);
  parts_ = std::make_unique<AnswerParts>(part_size);
  bridge_->set_plugin_filter([this](std::string_view cmd) {
    // Skips the seven characters of "plugin:" and stops at the bar: in "plugin:dialog|open" the
    // bar is at 13, so 13 - 7 = 6 characters give "dialog".
    auto plugin = cmd.substr(7, cmd.find('|') - 7);
    if (plugin == "dialog") return has_plugin(Plugin::dialog);
    if (plugin == "opener") return has_plugin(Plugin::opener);
    if (plugin == "updater") return has_plugin(Plugin::updater);
    if (plugin == "process") return has_plugin(Plugin::process);
    return true;  // event and window belong to the framework itself
  });
  // The window exists only once the loop runs; then the setup hook follows.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer data) -> gboolean {
        // High priority puts this ahead of work posted earlier at default priority, so that work
        // finds a window.
        auto* app = static_cast<App*>(data);
        auto made = create_window(app->context_.window, app->web_context_.get(), app->launch_.automation, *app);
        if (!made) tavro::fatal("failed to create window main: " + made.error());
        app->window_ = *made;
        // Set before the setup hook runs, or the hook's own emits would be refused.
        app->window_alive_ = true;
        if (app->setup_) app->setup_(*app);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  // The window is gone: an update transfer in flight stops here.
  bridge_->shutdown();
  return 0;
}

// ---- builder ----
Builder::Builder(Launch launch) : app_(std::make_unique<App>(std::move(launch))) {}
Builder::~Builder() = default;

Builder& Builder::plugin(Plugin plugin) {
  app_->plugins_.insert(plugin);
  return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
  app_->commands_ = std::move(handler);
  return *this;
}
Builder& Builder::setup(std::function<void(App&)> hook) {
  app_->setup_ = std::move(hook);
  return *this;
}
host::Host& Builder::host() { return *app_; }

int Builder::run(AppContext context) {
  // The context must be in place first: run() reads the window and updater settings from it.
  app_->context_ = std::move(context);
  return app_->run();
}

// std::thread offers no way to choose a stack size, hence pthreads with an explicit 8 * 1024 *
// 1024 = 8388608 bytes. The job lives on this function's stack, which holds because the thread is
// joined before the return.
AppContext build_context_on_thread() {
  struct Job {
    AppContext context;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        // Linux limits a thread name to 15 characters plus the terminator; this one has exactly
        // 15.
        pthread_setname_np(pthread_self(), "gen-app-context");
        try {
          static_cast<Job*>(data)->context = build_app_context();
        } catch (...) {
          tavro::fatal("the generated application context panicked during creation");
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) tavro::fatal("unable to create thread with 8MiB stack");
  // After the join the worker has finished writing, so the context can be read without a lock.
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

}  // namespace tavro::shell
