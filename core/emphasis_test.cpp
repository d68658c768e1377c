/*
 * Pins down the word diff of line pairs in three ways: tables of hand-worked byte ranges, random
 * lines measured against a simple reference algorithm, and exact counts of the work spent. The
 * hunk tests build lines with line() and look only at whether `emphasis` ends up empty, since the
 * ranges themselves are covered by the pair tests. The long inputs come from long_line(), whose
 * parameters set how many words differ and so how much work a pair costs. The budget test measures
 * that cost first and expresses its budgets as multiples of it.
 */
#include "core/emphasis.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/diff.h"

namespace tavro::core {
namespace {

using Spans = std::vector<EmphasisSpan>;

// Offsets count bytes, not characters, and a token is either a word or a whole run of white space.
// In "let x = 1;" the last word is "1;", so the span is 8 to 10 although only the digit changed.
// Widening one space to two replaces the single separator token, giving 1 to 2 in the old text and
// 1 to 3 in the new.
TEST(Emphasis, SpansOfLinePairs) {
  struct Case {
    std::string old_text, new_text;
    Spans old_spans, new_spans;
  } cases[] = {
      {"same text", "same text", {}, {}},
      {"let x = 1;", "let x = 2;", {{8, 10}}, {{8, 10}}},
      {"a b", "a  b", {{1, 2}}, {{1, 3}}},
      {"alpha", "beta", {{0, 5}}, {{0, 4}}},
      {"\xC3\xA9 = 1", "\xC3\xA9 = 2", {{5, 6}}, {{5, 6}}},
      {"", "added text", {}, {{0, 10}}},
      {"removed text", "", {{0, 12}}, {}},
      // An unchanged space between two changed words keeps them apart...
      {"f(a, b) + c", "f(x, y) + c", {{0, 4}, {5, 7}}, {{0, 4}, {5, 7}}},
      // ...a changed one joins them into one span.
      {"keep one two keep", "keep uno\tdos keep", {{5, 12}}, {{5, 12}}},
      // Two edits with an unchanged token between them stay two spans.
      {"a b c", "x b z", {{0, 1}, {4, 5}}, {{0, 1}, {4, 5}}},
      // Unicode white space separates words: U+3000 between two words.
      {"one\xE3\x80\x80two", "one\xE3\x80\x80six", {{6, 9}}, {{6, 9}}},
      // A no-break space is white space too.
      {"a\xC2\xA0" "b", "a\xC2\xA0" "c", {{3, 4}}, {{3, 4}}},
  };
  for (const auto& c : cases) {
    EmphasisPair got = emphasis_spans(c.old_text, c.new_text);
    EXPECT_EQ(got.old_spans, c.old_spans) << c.old_text << " -> " << c.new_text;
    EXPECT_EQ(got.new_spans, c.new_spans) << c.old_text << " -> " << c.new_text;
  }
}

// Length of the longest common subsequence, by dynamic programming.
size_t lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Cell t[i][j] holds the answer for the first i tokens of `a` and the first j of `b`. The extra
  // row and column of zeros stand for empty prefixes, so the loops can start at 1 and empty input
  // yields 0. For {a, b} against {b, a} the result is 1.
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

// The tokens of `text` outside the spans, in order.
std::vector<std::string> kept(const std::string& text, const std::vector<std::string>& tokens, const Spans& spans) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (const auto& tok : tokens) {
    bool inside = false;
    // Testing the first byte of a token is enough as long as spans begin and end on token
    // boundaries. The end is exclusive, so a token starting exactly at `end` is kept.
    for (const auto& s : spans) inside |= pos >= s.start && pos < s.end;
    if (!inside) out.push_back(text.substr(pos, tok.size()));
    pos += tok.size();
  }
  return out;
}

TEST(Emphasis, WordDiffIsMinimalOnRandomLines) {
  // Few distinct words so that matches, repeats and ties are frequent.
  const char* words[] = {"a", "b", "c", "dd", "e"};
  // A fixed seed makes std::mt19937 produce the same sequence on every run, so a failing round can
  // be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    auto make = [&](std::vector<std::string>& tokens) {
      std::string text;
      // Zero words is possible, so empty lines on one or both sides are among the inputs.
      size_t n = rng() % 14;
      for (size_t i = 0; i < n; ++i) {
        tokens.push_back(words[rng() % 5]);
        // A separator follows every word, the last included, so neighbouring words never merge and
        // this list matches the diff's own tokens. One or two spaces form one token, and the two
        // widths count as different tokens.
        tokens.push_back(rng() % 4 ? " " : "  ");
        text += tokens[tokens.size() - 2] + tokens.back();
      }
      return text;
    };
    std::vector<std::string> a, b;
    std::string old_text = make(a), new_text = make(b);
    EmphasisPair got = emphasis_spans(old_text, new_text);
    auto kept_old = kept(old_text, a, got.old_spans);
    auto kept_new = kept(new_text, b, got.new_spans);
    // The unchanged tokens of both sides are one common subsequence, and the longest one.
    ASSERT_EQ(kept_old, kept_new) << old_text << " -> " << new_text;
    // Equality of the kept tokens is not enough: spans covering both lines completely would leave
    // two empty lists, which are equal. Comparing with the longest possible length rules out such
    // oversized spans.
    ASSERT_EQ(kept_old.size(), lcs_length(a, b)) << old_text << " -> " << new_text;
    // Spans are ascending and never touch.
    for (const Spans* spans : {&got.old_spans, &got.new_spans})
      for (size_t i = 0; i < spans->size(); ++i) {
        ASSERT_LT((*spans)[i].start, (*spans)[i].end);
        if (i) {
          // Strictly less, so ranges such as 0 to 2 and 2 to 4 fail here; neighbouring changed
          // tokens have to arrive as one span.
          ASSERT_LT((*spans)[i - 1].end, (*spans)[i].start);
        }
      }
  }
}

std::string long_line(size_t words, size_t changed_every, const char* replacement) {
  std::string s;
  for (size_t i = 0; i < words; ++i) {
    if (i) s += ' ';
    // A `changed_every` of 0 means no replacements, and testing it first avoids a modulo by zero.
    // Otherwise the last word of each group is replaced: 5000 words with 1000 changes indices 999,
    // 1999 and so on up to 4999, five in all. The modulo 97 makes words repeat along the line.
    s += (changed_every && i % changed_every == changed_every - 1) ? replacement : "w" + std::to_string(i % 97);
  }
  return s;
}

TEST(Emphasis, LongLineWithFewEditsGetsExactSpans) {
  // 10,000 tokens (words and spaces) with five words changed.
  std::string old_text = long_line(5000, 0, "");
  std::string new_text = long_line(5000, 1000, "CHANGED");
  EmphasisPair got = emphasis_spans(old_text, new_text);
  ASSERT_EQ(got.new_spans.size(), 5u);
  ASSERT_EQ(got.old_spans.size(), 5u);
  for (const auto& s : got.new_spans) EXPECT_EQ(new_text.substr(s.start, s.end - s.start), "CHANGED");
}

// The steps a pair costs decide where a file's budget runs out, so they are
// part of the answer: every shortcut (shared start and end, ASCII runs,
// guards at the ends of a snake) must give the plain word diff's spans and
// count. The figures are those of the plain diff.
TEST(Emphasis, WorkOfAPairIsTheWordDiffsCount) {
  struct Case {
    const char* name;
    std::string old_text, new_text;
    Spans old_spans, new_spans;
    uint64_t work;
  } cases[] = {
      {"shared bytes end inside a character", "\xC3\xA9 = 1", "\xC3\xA8 = 1", {{0, 2}}, {{0, 2}}, 2},
      {"shared start and end overlap", "a a", "a a a", {}, {{3, 5}}, 0},
      {"shared start and end overlap, shorter", "a a a", "a a", {{3, 5}}, {}, 0},
      {"a cut-off sequence grows into a character", "x \xC3", "x \xC3\xA9", {{2, 3}}, {{2, 4}}, 2},
      {"a cut-off sequence before white space", "x \xE3\x80", "x \xE3\x80\x80y", {{1, 4}}, {{1, 6}}, 6},
      {"white space widened", "if (a) {", "if  (a)  {", {{2, 3}, {6, 7}}, {{2, 4}, {7, 9}}, 17},
      {"nothing shared", "one two three", "four five six", {{0, 3}, {4, 7}, {8, 13}}, {{0, 4}, {5, 9}, {10, 13}}, 47},
      {"shifted by one token", "a b a b a b", "b a b a b a", {{0, 2}}, {{9, 11}}, 38},
      {"long line, two edits", long_line(600, 0, ""), long_line(600, 300, "CHANGED"),
       {{1158, 1160}, {2326, 2329}}, {{1158, 1165}, {2331, 2338}}, 1213},
  };
  for (const auto& c : cases) {
    uint64_t work = 0;
    EmphasisPair got = emphasis_spans(c.old_text, c.new_text, kPairWorkBudget, &work);
    EXPECT_EQ(got.old_spans, c.old_spans) << c.name;
    EXPECT_EQ(got.new_spans, c.new_spans) << c.name;
    EXPECT_EQ(work, c.work) << c.name;
  }
  // Every other word replaced: the search runs deep.
  uint64_t work = 0;
  EmphasisPair got = emphasis_spans(long_line(300, 0, ""), long_line(300, 2, "x"), kPairWorkBudget, &work);
  EXPECT_EQ(work, 52037u);
  EXPECT_EQ(got.old_spans.size(), 150u);
  EXPECT_EQ(got.new_spans.size(), 150u);
}

TEST(Emphasis, PairOverTheWorkBudgetGetsNoSpans) {
  std::string old_text = long_line(400, 0, "");
  std::string new_text = long_line(400, 2, "x");
  // Shows that this pair does have spans under the default budget, so the empty result below can
  // only come from the limit of 1000 steps.
  EXPECT_FALSE(emphasis_spans(old_text, new_text).new_spans.empty());
  EmphasisPair got = emphasis_spans(old_text, new_text, 1000);
  EXPECT_TRUE(got.old_spans.empty());
  EXPECT_TRUE(got.new_spans.empty());
}

DiffLine line(LineKind kind, std::string content) {
  DiffLine l;
  l.kind = kind;
  l.content = std::move(content);
  return l;
}

// A context line between deleted and added lines breaks the pairing, and an added line after a
// deleted run closes it, so the next deleted line starts counting afresh. Identical texts are
// paired too, but their diff has no spans and `emphasis` stays empty.
TEST(Emphasis, HunkPairsTheKthDeletedLineWithTheKthFollowingAddedLine) {
  using K = LineKind;
  struct Case {
    const char* name;
    std::vector<DiffLine> lines;
    std::vector<bool> emphasised;
  } cases[] = {
      {"three deleted, one added",
       {line(K::Del, "one"), line(K::Del, "two"), line(K::Del, "three"), line(K::Add, "uno")},
       {true, false, false, true}},
      {"alternating pairs",
       {line(K::Del, "a1"), line(K::Add, "b1"), line(K::Del, "a2"), line(K::Add, "b2")},
       {true, true, true, true}},
      {"added lines first get nothing",
       {line(K::Add, "new"), line(K::Context, "ctx"), line(K::Del, "old"), line(K::Context, "ctx2")},
       {false, false, false, false}},
      {"deleted then context then added",
       {line(K::Del, "old"), line(K::Context, "ctx"), line(K::Add, "new")},
       {false, false, false}},
      {"equal texts",
       {line(K::Del, "same"), line(K::Add, "same")},
       {false, false}},
      {"extra added lines",
       {line(K::Del, "x = 1"), line(K::Add, "x = 2"), line(K::Add, "y = 3")},
       {true, true, false}},
  };
  // The reference is not const because emphasize_hunk writes its result into the lines of the
  // case.
  for (auto& c : cases) {
    emphasize_hunk(c.lines);
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(!c.lines[i].emphasis.empty(), c.emphasised[i]) << c.name << ", line " << i;
  }
}

TEST(Emphasis, FileBudgetIsSpentByWorkInHunkOrder) {
  using K = LineKind;
  const std::string old_text = long_line(300, 0, "");
  const std::string new_text = long_line(300, 2, "x");
  uint64_t cost = 0;
  ASSERT_FALSE(emphasis_spans(old_text, new_text, kPairWorkBudget, &cost).new_spans.empty());
  uint64_t again = 0;
  emphasis_spans(old_text, new_text, kPairWorkBudget, &again);
  // Keeps cost / 2 clearly above zero and below a full pair, which the "runs out inside a pair"
  // case relies on.
  ASSERT_GT(cost, 10u);
  ASSERT_EQ(again, cost) << "the cost of a pair is a count of work";

  // Two hunks of one file: three rewritten pairs, then two.
  auto hunk = [&](size_t pairs) {
    std::vector<DiffLine> lines;
    for (size_t k = 0; k < pairs; ++k) lines.push_back(line(K::Del, old_text));
    for (size_t k = 0; k < pairs; ++k) lines.push_back(line(K::Add, new_text));
    return lines;
  };
  // With 3.5 times the cost, the first hunk uses three shares and the half left cannot pay for the
  // fourth pair, which takes the rest and leaves 0. A budget equal to the cost still pays for one
  // pair.
  struct Case {
    const char* name;
    uint64_t budget;
    std::vector<bool> first, second;  // per pair: has spans
    uint64_t left;
  } cases[] = {
      {"enough for all", 5 * cost, {true, true, true}, {true, true}, 0},
      {"runs out inside a pair", 3 * cost + cost / 2, {true, true, true}, {false, false}, 0},
      {"exactly one pair", cost, {true, false, false}, {false, false}, 0},
      {"nothing left", 0, {false, false, false}, {false, false}, 0},
      {"plenty", 100 * cost, {true, true, true}, {true, true}, 95 * cost},
  };
  for (const auto& c : cases) {
    // The second run starts from fresh lines and a fresh budget and must give the same outcome.
    for (int run = 0; run < 2; ++run) {
      uint64_t left = c.budget;
      std::vector<DiffLine> first = hunk(3), second = hunk(2);
      emphasize_hunk(first, left);
      // Receives whatever the first hunk left in `left`, so swapping these two calls would change
      // which pairs get spans.
      emphasize_hunk(second, left);
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(!first[k].emphasis.empty(), c.first[k]) << c.name << ", first hunk, pair " << k;
        EXPECT_EQ(!first[3 + k].emphasis.empty(), c.first[k]) << c.name << ", first hunk, pair " << k;
      }
      for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(!second[k].emphasis.empty(), c.second[k]) << c.name << ", second hunk, pair " << k;
        EXPECT_EQ(!second[2 + k].emphasis.empty(), c.second[k]) << c.name << ", second hunk, pair " << k;
      }
      EXPECT_EQ(left, c.left) << c.name;
    }
  }
}

}  // namespace
}  // namespace tavro::core
