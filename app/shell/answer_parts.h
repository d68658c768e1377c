#pragma once
// A large answer reaches the page in parts. WebKit carries one large string
// between the processes in a single stretch; several parts of a MiB in
// flight together go through in about a third of the time. The first reply
// is then a header ("#parts TOKEN COUNT") instead of the envelope, and the
// bridge's script asks for each part ("#part TOKEN INDEX") and hands them to
// the page unjoined.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // What to reply with for an envelope answering a call of `page`: its text
  // (see Bridge::ascii_json) when it fits one part, else the header of the
  // parts now held for it (a diff's with its line lists deferred). For a page
  // replaced since it called, a short refusal: nobody would ask for the parts.
  std::string hold(std::string envelope, std::uint64_t page);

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

// A diff's line lists make most of its answer, and the page reads those of
// the files it shows. A diff's envelope ({"ok":true,"value":{"files":[…]…}})
// is therefore handed over as "#lazy AT\n" + LISTS + the envelope, with each
// file's "hunks" written as [START,END]: its lists are LISTS[START..END] and
// the envelope starts at AT, both counted from just after the line break.
// The page parses a file's lists on first use. Written as ascii_json writes;
// nullopt for any other text.
std::optional<std::string> defer_hunks(std::string_view text);

}  // namespace tavro::shell
