#include "app/shell/page_extension_file.h"

#include <cstdio>

#include "app/agents/files.h"
#include "core/platform/folders.h"

namespace tavro::shell {

namespace fs = std::filesystem;

namespace {

const agents::files::Texts kTexts{
    "invalid page extension path: {}",
    "could not create {}: {}",
    "could not create a temporary file in {}: {}",
    true,
    "could not write {}: {}",
    "could not set permissions on {}: {}",
    "could not replace {}: {}",
    "",
};

}  // namespace

std::optional<fs::path> install_page_extension(const fs::path& folder, std::string_view module) {
  fs::path dir = folder / "extension";
  // Code is loaded from here: a link or a folder others may write to is refused.
  if (auto made = folders::ensure_private_dir(dir, true); !made) {
    std::fprintf(stderr, "tavro: page extension folder %s: %s\n", dir.c_str(), made.error().c_str());
    return std::nullopt;
  }
  fs::path file = dir / "libtavro-page.so";
  if (auto held = agents::files::read_regular(file); held && *held == module) return dir;
  if (auto written = agents::files::write_atomically(file, module, 0600, kTexts); !written) {
    std::fprintf(stderr, "tavro: %s\n", written.error().c_str());
    return std::nullopt;
  }
  return dir;
}

}  // namespace tavro::shell
