#pragma once
// Working-tree files read by a diff while an agent or an editor writes them.
#include <ctime>
#include <string_view>

#include "core/error.h"

namespace tavro::core {

// The time a diff's try begins, against which a file's change time tells
// whether the file changed while the try read it (on a file system that
// stamps coarser than the kernel's clock, a change may look older).
timespec try_began();

// What became of a work-tree file whose reading failed.
enum class WorkFileFate { Removed, Changed, Unchanged };

// `rel`, below the work tree `root`, as it is now against a try that began
// at `began`.
WorkFileFate work_file_fate(std::string_view root, std::string_view rel, const timespec& began);

// The failure `error` (of libgit2 or of our own reading, naming the file
// it was reading in `error.file`) as it reaches the caller: the file named, with what
// happened to it.
CoreError work_file_error(const CoreError& error, WorkFileFate fate);

}  // namespace tavro::core
