/*
 * Builds the WebKit context and the GTK window around the app's page, and turns their signals into
 * calls on WindowEvents. The context comes first, because it sets up storage, the app scheme and
 * automation before a web view uses it. The window then gets its bridge scripts, settings and
 * signal handlers, and loads the page last. The handlers receive the WindowEvents object as a raw
 * pointer, so it must outlive the context, the window and the view.
 */
#include "app/shell/window.h"

#include <cstdio>
#include <string_view>

#include "app/shell/app_scheme.h"
#include "app/shell/bridge.h"
#include "app/shell/bridge_script.h"
#include "app/shell/page_extension_file.h"
#include "app/shell/version.h"

namespace tavro::shell {

namespace {

// The pointer must have been passed as a WindowEvents*. A pointer to a derived class turned
// straight into void* could give a wrong address here.
WindowEvents& events_of(gpointer data) { return *static_cast<WindowEvents*>(data); }

// ---- automation (WebDriver) ----
struct Automation {
  // The strings are copies, since a session may start long after create_web_context has returned.
  WindowEvents* events;
  std::string product_name;
  std::string version;
};

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* automation = static_cast<Automation*>(data);
  AppInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), automation->product_name.c_str());
  // A version that doesn't parse is left out, and the session still gets the product name.
  if (auto v = parse_version(automation->version))
    webkit_application_info_set_version(info.get(), static_cast<guint64>(v->major), static_cast<guint64>(v->minor),
                                        static_cast<guint64>(v->patch));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer events) { return events_of(events).automation_view(); }),
                   automation->events);
}

// ---- page guards ----
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  // The cast below is valid for these two decision types only. FALSE leaves others, such as
  // response decisions, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  std::string target = uri ? uri : "";
  // Only navigation within the view is let through. An app URI that asks for a new window still
  // goes to open_elsewhere.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(target)) return FALSE;
  // Leaving the app's origin is refused; links and new windows go to the
  // system's handler instead.
  bool link = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
              webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // A refused navigation that wasn't a clicked link, such as a script changing the location, is
  // dropped without opening anything.
  if (link) events_of(data).open_elsewhere(target);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  if (const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))
    events_of(data).open_elsewhere(uri);
  // Returning null tells WebKit that no new view was made, so the window request ends here.
  return nullptr;
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Committed is the point where the new document takes over. Earlier load events still belong to
  // the old page.
  if (event == WEBKIT_LOAD_COMMITTED) events_of(data).page_replaced();
}

void drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                        gpointer data) {
  // GTK returns a newly allocated, null-terminated list, which StrvPtr frees, or null when the
  // drag carries no URIs.
  StrvPtr uris(gtk_selection_data_get_uris(selection));
  if (!uris) return;
  std::vector<std::string> list;
  for (gchar** u = uris.get(); *u; ++u) list.emplace_back(*u);
  events_of(data).files_dropped(list);
}

gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  return events_of(data).page_dialog(dialog);
}

gboolean script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  events_of(data).page_call(value, reply);
  // TRUE marks the message as handled, so the reply has to come through the object given to
  // page_call.
  return TRUE;
}

// The bridge's two scripts, in the top frame of the app's page only; the
// handler answers only the script world of our own.
GObjectPtr<WebKitUserContentManager> bridge_content(WindowEvents& events) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // WebKit reads this list up to the null entry. Both scripts use it, which keeps them out of
  // pages from other origins.
  const char* allow[] = {"tavro://localhost/*", nullptr};
  UserScriptPtr page(webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  // A named script world shares the DOM with the page but not its JavaScript globals, so page code
  // can't reach the message handler directly.
  UserScriptPtr world(webkit_user_script_new_for_world(kWorldScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                       allow, nullptr));
  webkit_user_content_manager_add_script(content.get(), world.get());
  webkit_user_content_manager_add_script(content.get(), page.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kBridgeHandler, kBridgeWorld);
  // The signal's detail is the handler name, so messages for another handler wouldn't arrive here.
  g_signal_connect(content.get(), (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(script_message), &events);
  return content;
}

// Scrolled boxes are painted with the page instead of in layers of their own.
// Without a GPU, the first frame of a new scrolling layer took 100-300 ms
// (a tall diff's, the most), and scrolling the diff measured faster without them.
void paint_scrollers_in_page(WebKitSettings* settings) {
  constexpr std::string_view kFeature = "AsyncOverflowScrolling";
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !found; ++i) {
    // The feature is borrowed from the list, so it is used before the list is released. The loop
    // ends at the first match.
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    found = webkit_feature_get_identifier(feature) == kFeature;
    if (found) webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
  if (!found) std::fprintf(stderr, "tavro: this WebKit has no %s feature; scrolled boxes keep layers of their own\n", kFeature.data());
}

}  // namespace

GObjectPtr<WebKitWebContext> create_web_context(const AppContext& context, bool automation, WindowEvents& events) {
  // Without a data folder the context still works, but with in-memory storage and no page
  // extension.
  auto data = webview_data_folder();
  GObjectPtr<WebKitWebsiteDataManager> manager;
  if (data) {
    std::string dir = data->dir.string(), cache = (data->dir / "cache").string();
    manager.reset(webkit_website_data_manager_new("base-data-directory", dir.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr));
  } else {
    std::fprintf(
        stderr, "tavro: no private folder for the web view's storage; settings are kept only until the program ends\n");
    manager.reset(webkit_website_data_manager_new_ephemeral());
  }
  GObjectPtr<WebKitWebContext> web(webkit_web_context_new_with_website_data_manager(manager.get()));
  register_app_scheme(web.get(), context.assets);
  // Set before the first page loads: a web process reads the folder as it starts.
  if (auto extensions = data ? install_page_extension(*data, page_extension_module()) : std::nullopt)
    webkit_web_context_set_web_extensions_directory(web.get(), extensions->c_str());
  if (automation) {
    webkit_web_context_set_automation_allowed(web.get(), TRUE);
    // The signal owns the Automation object: the closure's notifier deletes it when the handler is
    // disconnected or the context goes away.
    g_signal_connect_data(web.get(), "automation-started", G_CALLBACK(automation_started),
                          new Automation{&events, context.product_name, context.version},
                          [](gpointer p, GClosure*) { delete static_cast<Automation*>(p); }, GConnectFlags(0));
  }
  return web;
}

Result<Window> create_window(const WindowConfig& config, WebKitWebContext* context, bool automation,
                             WindowEvents& events) {
  GdkRGBA background;
  // Checked before any widget exists, so a bad colour leaves nothing to clean up. The parsed value
  // is used again for the view below.
  if (!gdk_rgba_parse(&background, config.background.c_str())) return fail("bad background colour " + config.background);

  Window w;
  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!w.window) return fail(std::string("gtk_window_new failed"));
  gtk_window_set_title(w.window, config.title.c_str());
  gtk_window_set_default_size(w.window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(w.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  // The window and the view both get the configured colour, so there is no flash of another colour
  // before the page paints.
  std::string rule = "window { background-color: " + config.background + "; }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(w.window)), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GObjectPtr<WebKitUserContentManager> content = bridge_content(events);
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // The developer tools are available under automation only.
  webkit_settings_set_enable_developer_extras(settings.get(), automation);
  paint_scrollers_in_page(settings.get());

  // The context, content manager and automation flag can be set only while the view is
  // constructed, so they are passed here together. The view takes its own references, so the local
  // pointers may drop theirs on return.
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                        automation ? TRUE : FALSE, nullptr));
  if (!w.view) return fail(std::string("the web view could not be created"));
  webkit_web_view_set_background_color(w.view, &background);
  // All handlers are connected before the page is loaded at the end, so the first navigation
  // already passes through decide_policy and is reported by load_changed.
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(decide_policy), &events);
  g_signal_connect(w.view, "create", G_CALLBACK(create_view), &events);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(load_changed), &events);
  // Runs before the view's own handler, so the paths reach the page before its drop event.
  g_signal_connect(w.view, "drag-data-received", G_CALLBACK(drag_data_received), &events);
  g_signal_connect(w.view, "script-dialog", G_CALLBACK(script_dialog), &events);
  // The swapped form passes the window as the first argument, so a close request from the page
  // destroys the window. That in turn fires the destroy handler below.
  g_signal_connect_swapped(w.view, "close", G_CALLBACK(gtk_widget_destroy), w.window);

  // The container takes over the view's floating reference, so destroying the window also releases
  // the view.
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { events_of(data).window_destroyed(); }),
                   &events);
  gtk_widget_show_all(GTK_WIDGET(w.window));
  webkit_web_view_load_uri(w.view, (std::string(kAppOrigin) + config.page).c_str());
  return w;
}

Status<> start_window_drag(GtkWindow* window) {
  if (!window) return fail(std::string("window main is not available"));
  // A seat may be missing or have no pointer, so both are checked before the position is read.
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail(std::string("no pointer device to drag with"));
  gint x = 0, y = 0;
  // The position is in root window coordinates, as gtk_window_begin_move_drag expects.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary button. The time comes from the event being handled, so this works
  // best when called while the press is still current.
  gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
  return Ok{};
}

Status<> toggle_window_maximized(GtkWindow* window) {
  if (!window) return fail(std::string("window main is not available"));
  // Maximizing is a request to the window manager, so the state read here is the last one it
  // reported. Two quick calls may therefore both see the old state.
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
  return Ok{};
}

}  // namespace tavro::shell
