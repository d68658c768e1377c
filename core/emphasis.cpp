#include "core/emphasis.h"

#include "core/diff.h"

namespace tavro::core {

EmphasisPair emphasis_spans(std::string_view, std::string_view) { return {}; }
void emphasize_hunk(std::vector<DiffLine>&) {}

}  // namespace tavro::core
