#pragma once
// The diff model of one delta of a libgit2 diff.
#include <cstddef>

#include "core/diff.h"

namespace tavro::core {

// The file of delta `index`, with its hunks, lines and emphasis. Makes the
// delta's patch, which updates the delta.
CoreResult<FileDiff> build_file_diff(git_diff* diff, size_t index);

}  // namespace tavro::core
