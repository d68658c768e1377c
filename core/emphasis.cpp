#include "core/emphasis.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/diff.h"
#include "core/diff_model.h"

namespace tavro::core {
namespace {

// Per-thread buffers are kept between calls up to this many tokens a pair.
constexpr size_t kKeptTokens = 1 << 16;

struct Token {
  uint32_t start;
  uint32_t len;
};

// Length of the UTF-8 sequence at s[i] and whether it is white space (Unicode
// White_Space). Bytes that are not well-formed count as one non-space byte.
size_t next_char(std::string_view s, size_t i, bool& space) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  space = false;
  if (c < 0x80) {
    space = c == ' ' || (c >= 0x09 && c <= 0x0D);
    return 1;
  }
  size_t need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (need == 0 || i + need >= s.size()) return 1;
  for (size_t k = 1; k <= need; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 1;
  char32_t cp = c & (0x3F >> need);
  for (size_t k = 1; k <= need; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
          cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return need + 1;
}

uint64_t hash_bytes(const char* p, size_t n) {
  uint64_t h = 1469598103934665603ull ^ n;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
  return h;
}

// ASCII white space, by byte: most text is ASCII, and `next_char` is only
// needed for the rest.
constexpr auto kAsciiSpace = [] {
  std::array<bool, 128> t{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[c] = true;
  return t;
}();

// Maximal runs of white-space or of non-white-space characters.
void tokenize(std::string_view text, std::vector<Token>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    bool space;
    i += next_char(text, i, space);
    const bool run_space = space;
    while (i < n) {
      if (p[i] < 0x80) {
        if (kAsciiSpace[p[i]] != run_space) break;
        ++i;
        continue;
      }
      const size_t len = next_char(text, i, space);
      if (space != run_space) break;
      i += len;
    }
    out.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)});
  }
}

// Bytes `a` and `b` share at their start, and at their end within what is
// left; eight at a time.
size_t common_prefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

size_t common_suffix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  const char* ea = a.data() + a.size();
  const char* eb = b.data() + b.size();
  size_t i = 0;
  for (uint64_t x, y; i + 8 <= n; i += 8) {
    std::memcpy(&x, ea - i - 8, 8);
    std::memcpy(&y, eb - i - 8, 8);
    if (x != y) break;
  }
  while (i < n && ea[-1 - static_cast<ptrdiff_t>(i)] == eb[-1 - static_cast<ptrdiff_t>(i)]) ++i;
  return i;
}

// The tokens both lines share at their start and then at their end, as the
// word diff would strip them first (it gives the same spans and counts no
// work for them). A token of the start is shared when it has the same place
// and length on both sides and lies within the bytes they share; at the end
// likewise, counted from the end.
void shared_ends(std::string_view a_text, const std::vector<Token>& a, std::string_view b_text,
                 const std::vector<Token>& b, size_t& head, size_t& tail) {
  const size_t prefix = common_prefix(a_text, b_text);
  const size_t limit = std::min(a.size(), b.size());
  head = 0;
  while (head < limit && a[head].start == b[head].start && a[head].len == b[head].len &&
         a[head].start + a[head].len <= prefix)
    ++head;
  const size_t suffix = common_suffix(a_text, b_text);
  tail = 0;
  while (head + tail < limit) {
    const Token& x = a[a.size() - 1 - tail];
    const Token& y = b[b.size() - 1 - tail];
    if (x.len != y.len || a_text.size() - x.start != b_text.size() - y.start || a_text.size() - x.start > suffix) break;
    ++tail;
  }
}

// Gives equal tokens equal small ids (and different tokens different ones),
// so the diff compares integers.
class Interner {
 public:
  // Ids of tokens [from, to) of each side, from index 1 on: the word diff
  // keeps a guard before and after them.
  void intern(std::string_view a_text, const std::vector<Token>& a, size_t a_from, size_t a_to,
              std::string_view b_text, const std::vector<Token>& b, size_t b_from, size_t b_to,
              std::vector<uint32_t>& a_ids, std::vector<uint32_t>& b_ids) {
    size_t cap = 16;
    while (cap < 2 * ((a_to - a_from) + (b_to - b_from))) cap *= 2;
    slots_.assign(cap, Slot{});
    next_id_ = 1;
    ids(a_text, a, a_from, a_to, a_ids);
    ids(b_text, b, b_from, b_to, b_ids);
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    const char* bytes = nullptr;
    uint32_t len = 0;
    uint32_t id = 0;  // 0: empty
  };

  void ids(std::string_view text, const std::vector<Token>& tokens, size_t from, size_t to,
           std::vector<uint32_t>& out) {
    out.resize(to - from + 2);
    const size_t mask = slots_.size() - 1;
    for (size_t i = from; i < to; ++i) {
      const Token& t = tokens[i];
      const char* bytes = text.data() + t.start;
      const uint64_t hash = hash_bytes(bytes, t.len);
      for (size_t k = hash & mask;; k = (k + 1) & mask) {
        Slot& slot = slots_[k];
        if (slot.id == 0) {
          slot = {hash, bytes, t.len, next_id_++};
          out[i - from + 1] = slot.id;
          break;
        }
        if (slot.hash == hash && slot.len == t.len && std::memcmp(slot.bytes, bytes, t.len) == 0) {
          out[i - from + 1] = slot.id;
          break;
        }
      }
    }
  }

  std::vector<Slot> slots_;
  uint32_t next_id_ = 1;
};

// Myers' diff in its linear-space form (middle snake, divide and conquer),
// marking which tokens of each side are not part of the common subsequence.
class WordDiff {
 public:
  // Reuses the buffers of earlier calls on this thread.
  // `a` and `b` hold a free slot before and after the ids.
  bool run(std::vector<uint32_t>& a, std::vector<uint32_t>& b, uint64_t budget) {
    a_ = a.data() + 1;
    b_ = b.data() + 1;
    const size_t n = a.size() - 2, m = b.size() - 2;
    budget_ = budget;
    work_ = 0;
    over_ = false;
    a_changed_.assign(n, 0);
    b_changed_.assign(m, 0);
    diff(0, static_cast<int64_t>(n), 0, static_cast<int64_t>(m));
    return !over_;
  }

  // Steps used by the last run, at most its budget.
  uint64_t work() const { return std::min(work_, budget_); }
  const std::vector<uint8_t>& a_changed() const { return a_changed_; }
  const std::vector<uint8_t>& b_changed() const { return b_changed_; }

 private:
  bool eq(int64_t i, int64_t j) const { return a_[i] == b_[j]; }

  bool spend(uint64_t steps) {
    work_ += steps;
    if (work_ > budget_) over_ = true;
    return !over_;
  }

  void diff(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    if (over_) return;
    while (a0 < a1 && b0 < b1 && eq(a0, b0)) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && eq(a1 - 1, b1 - 1)) --a1, --b1;
    if (a0 == a1) {
      for (int64_t j = b0; j < b1; ++j) b_changed_[j] = 1;
      return;
    }
    if (b0 == b1) {
      for (int64_t i = a0; i < a1; ++i) a_changed_[i] = 1;
      return;
    }
    int64_t x, y;
    if (!middle_snake(a0, a1, b0, b1, x, y)) {
      if (over_) return;
      for (int64_t i = a0; i < a1; ++i) a_changed_[i] = 1;
      for (int64_t j = b0; j < b1; ++j) b_changed_[j] = 1;
      return;
    }
    diff(a0, x, b0, y);
    diff(x, a1, y, b1);
  }

  // Finds a point (x, y) on an optimal path where the forward and backward
  // searches meet, so that both halves can be solved on their own. The work
  // of a row of diagonals is counted when the row ends (or a meeting point
  // is found), which gives the same totals as counting each diagonal, with
  // fewer branches in the loop.
  bool middle_snake(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t& sx, int64_t& sy) {
    // Guards just outside the range on both sides, equal to no id and to
    // each other, end every snake without a bounds check; the tokens under
    // them come back on the way out.
    const Guards guards(a_, a0, a1, b_, b0, b1);
    return search(a0, a1, b0, b1, sx, sy);
  }

  // Ids are small; these two never occur.
  static constexpr uint32_t kGuardA = UINT32_MAX, kGuardB = UINT32_MAX - 1;

  class Guards {
   public:
    Guards(uint32_t* a, int64_t a0, int64_t a1, uint32_t* b, int64_t b0, int64_t b1)
        : a_(a), b_(b), a0_(a0), a1_(a1), b0_(b0), b1_(b1),
          saved_{a[a0 - 1], a[a1], b[b0 - 1], b[b1]} {
      a[a0 - 1] = a[a1] = kGuardA;
      b[b0 - 1] = b[b1] = kGuardB;
    }
    ~Guards() {
      a_[a0_ - 1] = saved_[0];
      a_[a1_] = saved_[1];
      b_[b0_ - 1] = saved_[2];
      b_[b1_] = saved_[3];
    }
    Guards(const Guards&) = delete;
    Guards& operator=(const Guards&) = delete;

   private:
    uint32_t* a_;
    uint32_t* b_;
    int64_t a0_, a1_, b0_, b1_;
    uint32_t saved_[4];
  };

  bool search(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t& sx, int64_t& sy) {
    const int64_t n = a1 - a0, m = b1 - b0;
    const int64_t max_d = (n + m + 1) / 2;
    const int64_t offset = max_d;
    const int64_t length = 2 * max_d + 2;
    // Only diagonals -(d+1) .. d+1 are ever read or written by step d, so
    // the arrays are set to -1 a step ahead instead of in full: a pair of
    // long lines that differ little takes few steps. A diagonal outside that
    // window reads as -1, as it would have been; so at the edges of a step
    // (k = -d, k = d) the neighbour outside is -1 and the plain comparison
    // of the two neighbours picks the only one there is.
    if (v1_.size() < static_cast<size_t>(length)) v1_.resize(length), v2_.resize(length);
    int64_t* const v1 = v1_.data();
    int64_t* const v2 = v2_.data();
    const uint32_t* const fa = a_ + a0;  // forward: token x of the range
    const uint32_t* const fb = b_ + b0;
    const uint32_t* const ra = a_ + a1 - 1;  // backward: token x from the end
    const uint32_t* const rb = b_ + b1 - 1;
    int64_t window = 0;  // diagonals -window .. window are set
    auto widen = [&](int64_t w) {
      for (; window < w; ++window) {
        v1[offset - window - 1] = v2[offset - window - 1] = -1;
        v1[offset + window + 1] = v2[offset + window + 1] = -1;
      }
    };
    v1[offset] = v2[offset] = -1;
    widen(1);
    v1[offset + 1] = 0;
    v2[offset + 1] = 0;
    const int64_t delta = n - m;
    const bool front = (delta % 2) != 0;
    int64_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    for (int64_t d = 0; d < max_d; ++d) {
      widen(d + 1);
      uint64_t row = 0;
      for (int64_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        int64_t* const at = v1 + offset + k1;
        int64_t x1 = at[-1] < at[1] ? at[1] : at[-1] + 1;
        int64_t y1 = x1 - k1;
        const int64_t x1_start = x1;
        if (x1 <= n && y1 <= m)
          while (fa[x1] == fb[y1]) ++x1, ++y1;
        row += 1 + static_cast<uint64_t>(x1 - x1_start);
        *at = x1;
        if (x1 > n) {
          k1end += 2;
        } else if (y1 > m) {
          k1start += 2;
        } else if (front) {
          const int64_t k2 = delta - k1;
          if (k2 >= -window && k2 <= window && v2[offset + k2] != -1 && x1 >= n - v2[offset + k2]) {
            if (!spend(row)) return false;
            sx = a0 + x1;
            sy = b0 + y1;
            return true;
          }
        }
      }
      if (!spend(row)) return false;
      row = 0;
      for (int64_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        int64_t* const at = v2 + offset + k2;
        int64_t x2 = at[-1] < at[1] ? at[1] : at[-1] + 1;
        int64_t y2 = x2 - k2;
        const int64_t x2_start = x2;
        if (x2 <= n && y2 <= m)
          while (ra[-x2] == rb[-y2]) ++x2, ++y2;
        row += 1 + static_cast<uint64_t>(x2 - x2_start);
        *at = x2;
        if (x2 > n) {
          k2end += 2;
        } else if (y2 > m) {
          k2start += 2;
        } else if (!front) {
          const int64_t k1 = delta - k2;
          if (k1 >= -window && k1 <= window && v1[offset + k1] != -1) {
            const int64_t x1 = v1[offset + k1];
            const int64_t y1 = x1 - k1;
            if (x1 >= n - x2) {
              if (!spend(row)) return false;
              sx = a0 + x1;
              sy = b0 + y1;
              return true;
            }
          }
        }
      }
      if (!spend(row)) return false;
    }
    return false;
  }

  uint32_t* a_ = nullptr;
  uint32_t* b_ = nullptr;
  uint64_t budget_ = 0;
  uint64_t work_ = 0;
  bool over_ = false;
  std::vector<uint8_t> a_changed_, b_changed_;
  std::vector<int64_t> v1_, v2_;
};

// Each maximal run of changed tokens becomes one span; `changed` covers the
// tokens from `from` on.
std::vector<EmphasisSpan> spans_of(const std::vector<Token>& tokens, size_t from, const std::vector<uint8_t>& changed) {
  std::vector<EmphasisSpan> spans;
  for (size_t c = 0; c < changed.size(); ++c) {
    if (!changed[c]) continue;
    const Token& t = tokens[from + c];
    const uint64_t start = t.start, end = start + t.len;
    if (!spans.empty() && spans.back().end == start)
      spans.back().end = end;
    else
      spans.push_back({start, end});
  }
  return spans;
}

}  // namespace

EmphasisPair emphasis_spans(std::string_view old_text, std::string_view new_text) {
  return emphasis_spans(old_text, new_text, kPairWorkBudget);
}

EmphasisPair emphasis_spans(std::string_view old_text, std::string_view new_text, uint64_t work_budget,
                            uint64_t* work_spent) {
  if (work_spent) *work_spent = 0;
  if (old_text == new_text) return {};
  thread_local std::vector<Token> a, b;
  thread_local std::vector<uint32_t> a_ids, b_ids;
  thread_local Interner interner;
  thread_local WordDiff diff;
  tokenize(old_text, a);
  tokenize(new_text, b);
  // Only the tokens between the shared start and end are compared.
  size_t head = 0, tail = 0;
  shared_ends(old_text, a, new_text, b, head, tail);
  interner.intern(old_text, a, head, a.size() - tail, new_text, b, head, b.size() - tail, a_ids, b_ids);
  EmphasisPair out;
  if (diff.run(a_ids, b_ids, work_budget))
    out = {spans_of(a, head, diff.a_changed()), spans_of(b, head, diff.b_changed())};
  if (work_spent) *work_spent = diff.work();
  // The buffers live as long as the thread: give back what one huge line took.
  if (a.size() + b.size() > kKeptTokens) {
    for (auto* v : {&a, &b}) std::vector<Token>().swap(*v);
    for (auto* v : {&a_ids, &b_ids}) std::vector<uint32_t>().swap(*v);
    interner = Interner();
    diff = WordDiff();
  }
  return out;
}

namespace {

template <class Line>
void emphasize_lines(std::vector<Line>& lines, uint64_t& work_left) {
  const size_t n = lines.size();
  size_t i = 0;
  while (i < n) {
    if (lines[i].kind != LineKind::Del) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && lines[j].kind == LineKind::Del) ++j;
    size_t b = j;
    while (b < n && lines[b].kind == LineKind::Add) ++b;
    const size_t pairs = std::min(j - i, b - j);
    for (size_t k = 0; k < pairs && work_left > 0; ++k) {
      Line& del = lines[i + k];
      Line& add = lines[j + k];
      uint64_t spent = 0;
      EmphasisPair spans = emphasis_spans(del.content, add.content, std::min(kPairWorkBudget, work_left), &spent);
      work_left -= spent;
      del.emphasis = std::move(spans.old_spans);
      add.emphasis = std::move(spans.new_spans);
    }
    i = b;
  }
}

}  // namespace

void emphasize_hunk(std::vector<DiffLine>& lines, uint64_t& work_left) { emphasize_lines(lines, work_left); }
void emphasize_hunk(std::vector<LineView>& lines, uint64_t& work_left) { emphasize_lines(lines, work_left); }

void emphasize_hunk(std::vector<DiffLine>& lines) {
  uint64_t work_left = kFileWorkBudget;
  emphasize_hunk(lines, work_left);
}

}  // namespace tavro::core
