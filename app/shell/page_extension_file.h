#pragma once
// The web-process extension travels inside the program, so the program stays
// the one file an update replaces; WebKit loads extensions only from a
// folder, so it is written out to a private one at start.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavro::shell {

// Writes `module` as <folder>/extension/libtavro-page.so unless that file
// already holds it, and returns the folder to hand WebKit. None (the cause on
// standard error) when the folder is not ours alone or the file cannot be
// written: the page then runs without the extension.
std::optional<std::filesystem::path> install_page_extension(const std::filesystem::path& folder,
                                                            std::string_view module);

// The compiled extension's bytes; defined by the build of the windowed program.
std::string_view page_extension_module();

}  // namespace tavro::shell
