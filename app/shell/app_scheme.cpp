/*
 * Answers requests for the app's own scheme from the embedded asset table. register_app_scheme
 * ties serve() to a web context; serve() checks the address, finds and decompresses the file, and
 * ends the request through finish(), by way of finish_status() when it can't deliver. Nothing is
 * kept between requests, and the table is shared by pointer, not owned.
 */
#include "app/shell/app_scheme.h"

#include <string>

#include "app/shell/bridge.h"
#include "app/shell/gobject_ptr.h"

namespace tavro::shell {
namespace {

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, BytesPtr body, const char* mime,
            SoupHeadersPtr headers = nullptr) {
  // The stream takes its own reference to the bytes, so body may be released when this function
  // returns.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), mime);
  // WebKit takes ownership of the headers, hence release().
  if (headers) webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_status(WebKitURISchemeRequest* request, guint status, const std::string& text) {
  finish(request, status, nullptr, bytes_of(text), "text/plain; charset=utf-8");
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetTable*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri || !is_app_uri(uri)) return finish_status(request, 403, "forbidden");
  // Escapes are undone before the lookup, so /a%20b.js is sought as "/a b.js"; a path that cannot
  // be unescaped gives null and falls back to "/".
  GCharPtr path(g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr));
  const EmbeddedAsset* asset = assets.find(path ? path.get() : "/");
  if (!asset) return finish_status(request, 404, "not found");
  auto body = AssetTable::decompress(*asset);
  if (!body) return finish_status(request, 500, body.error());

  std::string size = std::to_string(body->size());
  std::string mime(asset->mime);
  // WebAssembly streaming checks the Content-Type header itself.
  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_append(headers.get(), "Content-Type", mime.c_str());
  soup_message_headers_append(headers.get(), "Content-Length", size.c_str());
  soup_message_headers_append(headers.get(), "Access-Control-Allow-Origin", "tavro://localhost");
  soup_message_headers_append(headers.get(), "Cache-Control", "no-cache");
  // The app's page is never framed and frames nothing.
  soup_message_headers_append(headers.get(), "Content-Security-Policy", "frame-src 'none'; frame-ancestors 'none'");
  finish(request, 200, "OK", bytes_of(std::move(*body)), mime.c_str(), std::move(headers));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetTable& assets) {
  // The cast is there for the untyped pointer; serve() reads the table as const. With no destroy
  // callback, WebKit does not free it.
  webkit_web_context_register_uri_scheme(context, "tavro", serve, const_cast<AssetTable*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tavro");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tavro");
}

}  // namespace tavro::shell
