#pragma once
// Intra-line emphasis: the changed words of a replaced line and its
// replacement, as byte ranges.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavro::core {

struct DiffLine;
struct LineView;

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

// Work allowed for the word diff, in token steps: kFileWorkBudget for all
// pairs of one file together, kPairWorkBudget for one pair. Within a file a
// pair may use no more than what the file has left, so the file budget is the
// real cap there and the larger pair budget never binds; the pair budget
// bounds only a pair diffed on its own (emphasis_spans without a budget).
// Counted in work rather than time so that the result never depends on
// machine load. A step costs some 10 to 50 ns, so a file's emphasis stays
// within about a second; ordinary files use a small part of it (a 5,000-line
// rewrite of short lines takes some 10^5 steps). A pair that would need more
// than the file has left gets no spans and uses up the rest, so a file of
// long lines rewritten throughout (a few million steps a pair) gets spans on
// its first few pairs only.
inline constexpr uint64_t kPairWorkBudget = 500'000'000;
inline constexpr uint64_t kFileWorkBudget = 20'000'000;

// Word-level diff of one line pair. A pair whose diff would cost more than
// the pair budget gets no spans at all.
EmphasisPair emphasis_spans(std::string_view old_text, std::string_view new_text);

// The same with an explicit budget in token steps. `work_spent`, when given,
// receives the steps used (at most the budget).
EmphasisPair emphasis_spans(std::string_view old_text, std::string_view new_text, uint64_t work_budget,
                            uint64_t* work_spent = nullptr);

// Pairs the k-th deleted line of each run with the k-th added line that
// directly follows the run, and sets `emphasis` on both. Each pair's work is
// taken from `work_left`, shared by the hunks of one file in hunk order; once
// it is spent, the remaining pairs get no spans.
void emphasize_hunk(std::vector<DiffLine>& lines, uint64_t& work_left);
void emphasize_hunk(std::vector<LineView>& lines, uint64_t& work_left);

// One hunk on its own, with a file's whole budget.
void emphasize_hunk(std::vector<DiffLine>& lines);

}  // namespace tavro::core
