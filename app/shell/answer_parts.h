#pragma once
// How an answer is laid out for the page. A large answer reaches it in
// parts: WebKit carries one large string between the processes in a single
// stretch; several parts of a MiB in flight together go through in about a
// third of the time. The first reply is then a header ("#parts TOKEN COUNT")
// instead of the envelope, and the bridge's script asks for each part
// ("#part TOKEN INDEX") and hands them to the page unjoined.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/json_text.h"
#include "core/platform/result.h"

namespace tavro::shell {

class AnswerParts {
 public:
  static constexpr std::size_t kDefaultPartSize = std::size_t{1} << 20;
  // Why a call fails when one of its parts cannot be had (taken already, or
  // dropped with the page that asked): the reader sees it where the answer
  // would have been.
  static constexpr const char* kPartLost = "Part of this answer was lost on its way to the window. Try again.";

  // The bytes of one part: a stretch of a held answer, which it keeps alive.
  struct Part {
    std::shared_ptr<const std::string> answer;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::string_view text() const { return std::string_view(*answer).substr(offset, size); }
  };

  explicit AnswerParts(std::size_t part_size = kDefaultPartSize) : part_size_(part_size ? part_size : 1) {}

  // What to reply with for the text answering a call of `page`: the text
  // itself when it fits one part, else the header of the parts now held for
  // it. For a page replaced since it called, a short refusal: nobody would
  // ask for the parts.
  std::string hold(std::string answer, std::uint64_t page);

  static bool is_part_request(std::string_view message) { return message.starts_with("#part "); }
  // The part a request names. Each part is handed out once; an answer is
  // dropped with its last part.
  Result<Part> take(std::string_view request);

  // The page now shown; each new one has a number of its own.
  std::uint64_t page() const { return page_; }
  // A new page asks for none of the old one's parts.
  void new_page() {
    held_.clear();
    ++page_;
  }
  std::size_t answers_held() const { return held_.size(); }

 private:
  struct Held {
    std::shared_ptr<const std::string> answer;
    std::vector<bool> taken;
    std::size_t left = 0;
  };
  std::size_t part_size_;
  std::uint64_t next_token_ = 1;
  std::uint64_t page_ = 1;
  std::map<std::uint64_t, Held> held_;
};

// An answer whose value has stretches the page may read only on first use
// goes as "#lazy AT\n" + STRETCHES + ENVELOPE: the stretches' texts one after
// the other, then the envelope (`head`, the value, `tail`) with each stretch
// written [START,END], where its text lies in STRETCHES. AT is where the
// envelope starts, twelve digits; both count from just after the line break.
// Copied as json_text::ascii_json writes, never parsed. The stretches must be
// in order and apart; otherwise the envelope goes plain.
std::string lazy_answer(std::string_view head, std::string_view value, std::span<const json_text::Stretch> stretches,
                        std::string_view tail);

}  // namespace tavro::shell
