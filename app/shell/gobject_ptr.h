#pragma once
// Owning handles for GLib, GObject and WebKit objects, held as the libgit2
// handles are (core/git_handle.h): nothing leaks on an early return and no
// unref is paired by hand.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace tavro::shell {

namespace detail {
template <class T, auto Free>
struct GFree {
  void operator()(T* p) const noexcept { Free(p); }
};
inline void free_string_list(GSList* list) { g_slist_free_full(list, g_free); }
}  // namespace detail

template <class T, auto Free>
using GPtr = std::unique_ptr<T, detail::GFree<T, Free>>;

// Any GObject (widgets GTK owns once they are in a window excepted).
template <class T>
using GObjectPtr = GPtr<T, g_object_unref>;

using GCharPtr = GPtr<char, g_free>;
using StrvPtr = GPtr<gchar*, g_strfreev>;  // a null-terminated array of strings
using VariantPtr = GPtr<GVariant, g_variant_unref>;
using StringListPtr = GPtr<GSList, detail::free_string_list>;  // of g_free'd strings
using BytesPtr = GPtr<GBytes, g_bytes_unref>;
using SoupHeadersPtr = GPtr<SoupMessageHeaders, soup_message_headers_unref>;
using UserScriptPtr = GPtr<WebKitUserScript, webkit_user_script_unref>;
using ScriptReplyPtr = GPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using ScriptDialogPtr = GPtr<WebKitScriptDialog, webkit_script_dialog_unref>;
using AppInfoPtr = GPtr<WebKitApplicationInfo, webkit_application_info_unref>;

// A new reference to a GObject someone else owns.
template <class T>
GObjectPtr<T> ref_object(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Shared ownership, for handles that callbacks copied around must keep alive.
template <class T, auto Free>
std::shared_ptr<T> share(GPtr<T, Free> handle) {
  return std::shared_ptr<T>(std::move(handle));
}

// Bytes that own `text` without copying it.
inline BytesPtr bytes_of(std::string text) {
  auto* owned = new std::string(std::move(text));
  return BytesPtr(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer s) { delete static_cast<std::string*>(s); }, owned));
}

}  // namespace tavro::shell
