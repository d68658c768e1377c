#pragma once
// The web-process extension travels inside the program, so the program stays
// the one file an update replaces; WebKit loads extensions only from a
// folder, so it is written out to a private one at start.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::shell {

// The web view's storage folder, and the app's data folder it lies in.
struct WebviewFolder {
  std::filesystem::path app_data;  // the app's data folder
  std::filesystem::path dir;       // app_data itself or a folder under it
};

// <app data>/webview, or a private temporary folder when the app data folder
// cannot be determined (or the shared temporary name is not safely ours).
// None when no folder can be had: the web view then keeps nothing.
std::optional<WebviewFolder> webview_data_folder();

// Whether every folder from `top` down to `dir` (both included) belongs to us
// and no one else may write to it; the ones below `top` are not followed
// through symbolic links. The cause when one is not.
Status<> check_private_path(const std::filesystem::path& top, const std::filesystem::path& dir);

// Writes `module` as <dir>/extension/libtavro-page.so unless that file
// already holds it, and returns the folder to hand WebKit. None (the cause on
// standard error) when a folder from the app's data folder down to the
// extension's is not ours alone or the file cannot be written: the page then
// runs without the extension.
std::optional<std::filesystem::path> install_page_extension(const WebviewFolder& folder, std::string_view module);

// The compiled extension's bytes; defined by the build of the windowed program.
std::string_view page_extension_module();

}  // namespace tavro::shell
