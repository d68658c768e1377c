#pragma once
// Where the user's files live, by the rules both programs share.
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "core/platform/result.h"

namespace tavro::folders {

// $TMPDIR when absolute, else /tmp.
std::filesystem::path temp_folder();

struct Home {
  std::filesystem::path path;
  // True when neither HOME nor USERPROFILE is set and the temporary folder
  // stands in: the folder is shared with other users there.
  bool is_temp_fallback = false;
};

// HOME when set (even empty), else USERPROFILE when set, else the temporary folder.
Home home();

// The `.tavro` data folder under home().
std::filesystem::path data_folder();

// The desktop program's own per-user folder: $XDG_DATA_HOME/dev.tavro.app
// when XDG_DATA_HOME is absolute, else $HOME/.local/share/dev.tavro.app when
// HOME is set and not empty, else none (it cannot be determined).
std::optional<std::filesystem::path> app_data_folder();

// Whether the folder `st` describes is ours alone: it belongs to us and no one
// else may write to it (who may write there may swap its entries). The cause
// when it is not.
Status<> check_private(const std::filesystem::path& dir, const struct stat& st);

// Creates `dir` (and missing parents) with mode 0700 for the parts it makes.
// With `strict`, an existing `dir` that is a symbolic link or is not ours
// alone (check_private) is refused. The error is the cause alone (e.g. strerror text);
// callers put their own words in front.
Status<> ensure_private_dir(const std::filesystem::path& dir, bool strict);

}  // namespace tavro::folders
