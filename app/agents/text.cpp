/*
 * Splits text into pieces and fills in message templates. The two splitters return views into the
 * caller's text, so that text must outlive the result, while format builds a new string. Empty
 * input gives an empty result.
 */
#include "app/agents/text.h"

namespace tavro::agents {

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  s = trim(s);
  while (!s.empty()) {
    size_t end = 0;
    while (end < s.size() && space_at(s, end) == 0) ++end;
    out.push_back(s.substr(0, end));
    s = trim_start(s.substr(end));
  }
  return out;
}

std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    // A carriage return with no line feed after it stays: "a\r\nb\r" gives "a" and "b\r".
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

std::string format(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    // Inserted text is not scanned again, so a "{}" inside an argument survives; once the
    // arguments run out, further ones are copied literally.
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

}  // namespace tavro::agents
