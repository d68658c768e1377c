// Loaded by WebKit into the web process. It gives the app's page the one call
// it has no script interface for: a full collection of its script heap. After
// scrolling a large diff the heap holds tens of MiB of rows that survived a
// few young collections and then went out of view; the engine's own timers
// leave them there while the page rests, since nothing allocates.
#include <dlfcn.h>
#include <malloc.h>
#include <webkit2/webkit-web-extension.h>

#include "app/shell/app_origin.h"

namespace {

// The page's global the call is put on.
constexpr char kCallName[] = "__TAVRO_COLLECT__";

// JavaScriptCore's synchronous full collection. It is exported but not in
// the public headers, so it is looked up: a WebKit without it leaves the page
// without the call, and the page then never asks.
using CollectNow = void (*)(JSContextRef);
CollectNow collect_now = nullptr;

// The frame's own global context is the one handle on its heap; its getter
// is deprecated in favour of the GLib wrapper, which does not give it out.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void collect(gpointer page) {
  WebKitFrame* frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page));
  if (!frame) return;
  collect_now(webkit_frame_get_javascript_global_context(frame));
  // What the collection freed outside the engine's own allocator (drawing,
  // fonts) goes back to the system too, not only to the C library's free lists.
  malloc_trim(0);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || !tavro::shell::is_app_uri(uri)) return;
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* call = jsc_value_new_function(js, kCallName, G_CALLBACK(collect), page, nullptr, G_TYPE_NONE, 0);
  JSCValue* global = jsc_context_get_global_object(js);
  jsc_value_object_set_property(global, kCallName, call);
  g_object_unref(global);
  g_object_unref(call);
  g_object_unref(js);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  collect_now = reinterpret_cast<CollectNow>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  if (!collect_now) return;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
}
