#pragma once
// The window `main`: a GtkWindow holding the web view of the app's page, the
// bridge scripts injected into its top frame, and the page kept on the app's
// origin. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "app/shell/gobject_ptr.h"
#include "app/shell/manifest.h"
#include "core/platform/result.h"

namespace tavro::shell {

// What the window hands to the application.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // A call from the page's bridge; answer it through `reply`.
  virtual void page_call(JSCValue* message, WebKitScriptMessageReply* reply) = 0;
  // A link or new window that leaves the app: for the system's handler.
  virtual void open_elsewhere(const std::string& uri) = 0;
  // A new document replaced the page.
  virtual void page_replaced() = 0;
  // The page's alert, confirm or prompt; false leaves it to WebKit.
  virtual bool page_dialog(WebKitScriptDialog* dialog) = 0;
  // Files were dropped on the view: the drag's URI list, before the page's drop event.
  virtual void files_dropped(const std::vector<std::string>& uris) = 0;
  // The window is gone.
  virtual void window_destroyed() = 0;
  // The view WebDriver drives (automation only).
  virtual WebKitWebView* automation_view() = 0;
};

// The web context: persistent storage in the app's data folder, the app
// scheme serving `context.assets`, and WebKit automation when `automation`.
GObjectPtr<WebKitWebContext> create_web_context(const AppContext& context, bool automation, WindowEvents& events);

struct Window {
  GtkWindow* window = nullptr;  // GTK owns both
  WebKitWebView* view = nullptr;
};

// Creates and shows the window and loads the app's page.
Result<Window> create_window(const WindowConfig& config, WebKitWebContext* context, bool automation,
                             WindowEvents& events);

// A move of the window by the pointer, as a title bar press starts it.
Status<> start_window_drag(GtkWindow* window);
Status<> toggle_window_maximized(GtkWindow* window);

}  // namespace tavro::shell
