#pragma once
// Intra-line emphasis: the changed words of a replaced line and its
// replacement, as byte ranges.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavro::core {

struct DiffLine;

struct EmphasisSpan {
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive

  friend bool operator==(const EmphasisSpan&, const EmphasisSpan&) = default;
};

struct EmphasisPair {
  std::vector<EmphasisSpan> old_spans;
  std::vector<EmphasisSpan> new_spans;

  friend bool operator==(const EmphasisPair&, const EmphasisPair&) = default;
};

// Word-level diff of one line pair. A pair whose diff would cost more than a
// fixed work budget gets no spans at all, so one pathological line cannot
// stall a whole diff.
EmphasisPair emphasis_spans(std::string_view old_text, std::string_view new_text);

// The same with an explicit budget in token steps (the default is 5e8).
EmphasisPair emphasis_spans(std::string_view old_text, std::string_view new_text, uint64_t work_budget);

// Pairs the k-th deleted line of each run with the k-th added line that
// directly follows the run, and sets `emphasis` on both.
void emphasize_hunk(std::vector<DiffLine>& lines);

}  // namespace tavro::core
