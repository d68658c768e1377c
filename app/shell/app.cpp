#include "app/shell/app.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <pthread.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <ranges>
#include <set>
#include <string_view>
#include <vector>

#include "app/shell/bridge_script.h"
#include "app/shell/dropped_paths.h"
#include "core/platform/fatal.h"
#include "core/platform/folders.h"
#include "core/platform/process.h"
#include "core/platform/utf8.h"

namespace tavro::shell {

namespace fs = std::filesystem;

namespace {

// Folder of the web view's persistent storage: <app data>/webview, or a
// private temporary one when the app data folder cannot be determined (or
// the shared temporary name is not safely ours).
fs::path webview_data_folder() {
  if (auto data = folders::app_data_folder()) {
    fs::path dir = *data / "webview";
    if (folders::ensure_private_dir(dir, false)) return dir;
  }
  fs::path shared = folders::temp_folder() / ("dev.tavro.app-webview-" + std::to_string(getuid()));
  if (folders::ensure_private_dir(shared, true)) return shared;
  std::string fresh = (folders::temp_folder() / "dev.tavro.app-webview-XXXXXX").string();
  return ::mkdtemp(fresh.data()) ? fs::path(fresh) : shared;
}

struct Posted {
  std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
  std::unique_ptr<Posted> posted(static_cast<Posted*>(data));
  host::run_posted_work(posted->fn);
  return G_SOURCE_REMOVE;
}

}  // namespace

// The running application: the window, its web view and the bridge. Lives
// from the builder's creation to the end of the process.
class App final : public host::Host, public Platform {
 public:
  explicit App(Launch launch) : launch_(std::move(launch)) {}

  Launch launch_;
  std::set<Plugin> plugins_;
  CommandHandler commands_;
  std::function<void(App&)> setup_;
  AppContext context_;
  std::unique_ptr<Bridge> bridge_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> window_alive_{false};
  size_t test_messages_answered_ = 0;  // main thread only

  // ---- host::Host ----
  Status<> emit(const std::string& event, const Json& payload) override {
    if (!valid_event_name(event))
      return fail(std::string("invalid event name: only letters, digits, '-', '/', ':' and '_' are allowed"));
    if (!window_alive_) return fail(std::string("window main is not available"));
    post([this, event, payload] {
      if (view_ && bridge_) bridge_->emit_now(event, payload);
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
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Posted{std::move(fn)}, nullptr);
  }
  void run_callback(std::uint64_t id, const Json& payload) override;
  void open_dialog(const FolderOptions& options, std::function<void(Json)> done) override;
  void message_dialog(const MessageOptions& options, std::function<void(bool)> done) override;
  Status<> start_dragging() override;
  Status<> toggle_maximize() override;
  Status<> restart() override;

  bool has_plugin(Plugin p) const { return plugins_.count(p) != 0; }
  int run();

 private:
  Status<> on_window(std::function<void(GtkWindow*)> fn) {
    if (!window_alive_) return fail(std::string("window main is not available"));
    post([this, fn = std::move(fn)] {
      if (window_) fn(window_);
    });
    return Ok{};
  }
  void init_web_context();
  Status<> create_window();
  friend struct Callbacks;
};

// GObject signal handlers, kept apart from the class for their C signatures.
struct Callbacks {
  static void scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data);
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data);
  static GtkWidget* create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data);
  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                                 gpointer data);
  static gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data);
  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
  static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data);
  static void window_destroyed(GtkWidget*, gpointer data);
  static gboolean loop_ready(gpointer data);
};

// ---- the embedded front end under tavro://localhost/ ----
void Callbacks::scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto finish_status = [&](guint status, const char* text) {
    GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text), -1, g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(text)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  };
  if (!uri || !is_app_uri(uri)) return finish_status(403, "forbidden");
  char* path = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
  std::string p = path ? path : "/";
  g_free(path);
  const EmbeddedAsset* asset = app->context_.assets.find(p);
  if (!asset) return finish_status(404, "not found");
  auto body = AssetTable::decompress(*asset);
  if (!body) return finish_status(500, body.error().c_str());

  auto* bytes_copy = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_copy->data(), bytes_copy->size(),
                                             [](gpointer s) { delete static_cast<std::string*>(s); }, bytes_copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  std::string mime(asset->mime);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // WebAssembly streaming checks the Content-Type header itself.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(g_bytes_get_size(bytes)).c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "tavro://localhost");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The app's page is never framed and frames nothing.
  soup_message_headers_append(headers, "Content-Security-Policy", "frame-src 'none'; frame-ancestors 'none'");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- calls from the page ----
gboolean Callbacks::script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* app = static_cast<App*>(data);
  std::string message;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    message = s ? s : "";
    g_free(s);
  }
  const char* uri = app->view_ ? webkit_web_view_get_uri(app->view_) : nullptr;
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  app->bridge_->call(message, uri ? uri : "", [js, reply](std::string envelope) {
    JSCValue* answer = jsc_value_new_string(js, envelope.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  });
  return TRUE;
}

void App::run_callback(std::uint64_t id, const Json& payload) {
  if (!view_) return;
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !is_app_uri(uri)) return;
  std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(view_, kRunCallbackBody, -1, g_variant_builder_end(&args),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---- dropped files ----
void Callbacks::drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                                   gpointer data) {
  auto* app = static_cast<App*>(data);
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  std::vector<std::string> list;
  for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
  g_strfreev(uris);
  const char* uri = app->view_ ? webkit_web_view_get_uri(app->view_) : nullptr;
  if (!uri || !is_app_uri(uri)) return;
  std::string paths = Json(local_paths_from_uris(list)).dump();
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "paths", g_variant_new_string(paths.c_str()));
  webkit_web_view_call_async_javascript_function(app->view_, kDroppedPathsBody, -1, g_variant_builder_end(&args),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---- page guards ----
gboolean Callbacks::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
  auto* app = static_cast<App*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(target)) return FALSE;
  // Leaving the app's origin is refused; links and new windows go to the
  // system's handler instead.
  bool link = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
              webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (link && app->has_plugin(Plugin::opener) && opener_allows(target)) (void)open_url(target);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* Callbacks::create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && app->has_plugin(Plugin::opener) && opener_allows(uri)) (void)open_url(uri);
  return nullptr;
}

void Callbacks::load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has no listeners yet.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<App*>(data)->bridge_->events().clear();
}

// The page's alert and confirm as native message boxes.
gboolean Callbacks::script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* app = static_cast<App*>(data);
  auto kind = webkit_script_dialog_get_dialog_type(dialog);
  if (app->launch_.automation || !app->has_plugin(Plugin::dialog) ||
      (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM))
    return FALSE;  // WebDriver answers them in automation; prompts keep WebKit's own
  webkit_script_dialog_ref(dialog);
  MessageOptions options;
  options.message = webkit_script_dialog_get_message(dialog);
  options.title = app->context_.product_name;
  options.ok_cancel = kind == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  app->message_dialog(options, [dialog, kind](bool ok) {
    if (kind == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, ok);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

// ---- automation (WebDriver) ----
void Callbacks::automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Tavro");
  webkit_application_info_set_version(info, 0, 14, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), data);
}

WebKitWebView* Callbacks::automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<App*>(data)->view_;
}

void Callbacks::window_destroyed(GtkWidget*, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->window_alive_ = false;
  app->window_ = nullptr;
  app->view_ = nullptr;
  gtk_main_quit();
}

gboolean Callbacks::loop_ready(gpointer data) {
  auto* app = static_cast<App*>(data);
  if (auto ok = app->create_window(); !ok) tavro::fatal("failed to create window main: " + ok.error());
  if (app->setup_) app->setup_(*app);
  return G_SOURCE_REMOVE;
}

void App::init_web_context() {
  fs::path data = webview_data_folder();
  std::string dir = data.string();
  std::string cache = (data / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", dir.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(web_context_, "tavro", Callbacks::scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tavro");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tavro");
  if (launch_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(Callbacks::automation_started), this);
  }
}

Status<> App::create_window() {
  const WindowConfig& w = context_.window;
  GdkRGBA background;
  if (!gdk_rgba_parse(&background, w.background.c_str())) return fail("bad background colour " + w.background);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!window_) return fail(std::string("gtk_window_new failed"));
  gtk_window_set_title(window_, w.title.c_str());
  gtk_window_set_default_size(window_, w.width, w.height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + w.background + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow[] = {"tavro://localhost/*", nullptr};
  WebKitUserScript* page = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  WebKitUserScript* world = webkit_user_script_new_for_world(kWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                             kBridgeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(content, world);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(world);
  webkit_user_script_unref(page);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, kBridgeWorld);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(Callbacks::script_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, launch_.automation);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       launch_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (!view_) return fail(std::string("the web view could not be created"));
  webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Callbacks::decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(Callbacks::create_view), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Callbacks::load_changed), this);
  // Runs before the view's own handler, so the paths reach the page before its drop event.
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(Callbacks::drag_data_received), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(Callbacks::script_dialog), this);
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(Callbacks::window_destroyed), this);
  window_alive_ = true;
  gtk_widget_show_all(GTK_WIDGET(window_));
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + w.page).c_str());
  return Ok{};
}

// ---- dialogs ----
namespace {
// In automation mode only, tests may answer the native dialogs, which
// WebDriver cannot reach.
std::optional<std::string> test_answer(const Launch& launch, const char* name) {
  if (!launch.automation) return std::nullopt;
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
}  // namespace

void App::open_dialog(const FolderOptions& options, std::function<void(Json)> done) {
  if (auto answer = test_answer(launch_, "TAVRO_TEST_DIALOG_OPEN")) {
    if (answer->empty()) return done(nullptr);
    return done(options.multiple ? Json::array({*answer}) : Json(*answer));
  }
  auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.title.value_or(options.directory ? "Open Folder" : "Open File");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), window_, action, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  struct State {
    std::function<void(Json)> done;
    bool multiple;
  };
  auto* state = new State{std::move(done), options.multiple};
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* st = static_cast<State*>(data);
        Json picked = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
          Json list = Json::array();
          for (GSList* f = files; f; f = f->next) {
            list.push_back(utf8::lossy(static_cast<char*>(f->data)));
            g_free(f->data);
          }
          g_slist_free(files);
          if (st->multiple) picked = list;
          else if (!list.empty()) picked = list[0];
        }
        auto done = std::move(st->done);
        g_object_unref(dialog);
        done(picked);
      }),
      state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void App::message_dialog(const MessageOptions& options, std::function<void(bool)> done) {
  // A list such as "cancel,ok" answers the boxes in turn; its last answer repeats.
  if (auto answers = test_answer(launch_, "TAVRO_TEST_DIALOG_MESSAGE")) {
    std::vector<std::string_view> list;
    for (auto part : std::views::split(std::string_view(*answers), ',')) list.emplace_back(part.begin(), part.end());
    if (list.empty()) return done(false);
    return done(list[std::min(test_messages_answered_++, list.size() - 1)] == "ok");
  }
  GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                        : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             options.ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.value_or(context_.product_name).c_str());
  auto* state = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto fn = std::move(*static_cast<std::function<void(bool)>*>(data));
        gtk_widget_destroy(GTK_WIDGET(d));
        fn(response == GTK_RESPONSE_OK);
      }),
      state, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

// ---- window and process ----
Status<> App::start_dragging() {
  if (!window_) return fail(std::string("window main is not available"));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail(std::string("no pointer device to drag with"));
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
  return Ok{};
}

Status<> App::toggle_maximize() {
  if (!window_) return fail(std::string("window main is not available"));
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
  return Ok{};
}

Status<> App::restart() {
  if (launch_.executable.empty()) return fail(std::string("restart failed: the program's path is unknown"));
  process::Command cmd;
  cmd.program = launch_.executable;
  cmd.args = launch_.args;
  if (auto ok = process::spawn_detached(cmd); !ok) return fail("restart failed: " + ok.error());
  if (window_) gtk_window_close(window_);
  return Ok{};
}

int App::run() {
  if (!gtk_init_check(nullptr, nullptr))
    tavro::fatal("error while running tavro: cannot initialize GTK (is a display available?)");
  init_web_context();
  UpdaterConfig updater;
  updater.endpoint = context_.updater_endpoint;
  updater.public_key = context_.updater_pubkey;
  updater.current_version = context_.version;
  updater.allow_loopback_http = context_.updater_allow_loopback_http;
  // Only a test build, and only in automation mode, takes its update source
  // from the test, which serves releases on a free loopback port with its own key.
  if (updater.allow_loopback_http) {
    if (auto v = test_answer(launch_, "TAVRO_TEST_UPDATER_ENDPOINT")) updater.endpoint = *v;
    if (auto v = test_answer(launch_, "TAVRO_TEST_UPDATER_PUBKEY")) updater.public_key = *v;
  }
  updater.install_dir = fs::path(launch_.executable).parent_path();
  bridge_ = std::make_unique<Bridge>(*this, commands_, std::move(updater));
  bridge_->set_plugin_filter([this](std::string_view cmd) {
    auto plugin = cmd.substr(7, cmd.find('|') - 7);
    if (plugin == "dialog") return has_plugin(Plugin::dialog);
    if (plugin == "opener") return has_plugin(Plugin::opener);
    if (plugin == "updater") return has_plugin(Plugin::updater);
    if (plugin == "process") return has_plugin(Plugin::process);
    return true;  // event and window belong to the framework itself
  });
  // The window exists only once the loop runs; then the setup hook follows.
  g_idle_add_full(G_PRIORITY_HIGH, Callbacks::loop_ready, this, nullptr);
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
  app_->context_ = std::move(context);
  return app_->run();
}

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
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

}  // namespace tavro::shell
