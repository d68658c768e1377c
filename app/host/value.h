#pragma once
// A command's value on its way to the page: a JSON tree, or JSON text that is
// already encoded. Large results are written as text directly, so the hosts
// can put them into their answer without building or dumping a tree.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/json_text.h"

namespace tavro::host {

class Value {
 public:
  using Json = nlohmann::ordered_json;
  using Stretch = json_text::Stretch;

  Value(Json json = Json()) : data_(std::move(json)) {}

  // `text` must be one compact JSON value in valid UTF-8, exactly as dump()
  // would write its tree. `read_later`: stretches of it, in order and apart,
  // each a whole JSON value, that the page may read only on first use.
  static Value encoded(std::string text, std::vector<Stretch> read_later = {}) {
    Value v;
    v.data_ = Text{std::move(text), std::move(read_later)};
    return v;
  }

  bool is_encoded() const { return std::holds_alternative<Text>(data_); }
  // The length of the encoded text; 0 for a tree.
  std::size_t encoded_size() const {
    const Text* t = std::get_if<Text>(&data_);
    return t ? t->text.size() : 0;
  }
  // The encoded text's stretches to be read on first use; none for a tree.
  const std::vector<Stretch>& read_later() const {
    static const std::vector<Stretch> none;
    const Text* t = std::get_if<Text>(&data_);
    return t ? t->read_later : none;
  }

  // Compact JSON text; invalid UTF-8 in a tree's strings becomes U+FFFD.
  std::string dump() const& {
    if (const Text* t = std::get_if<Text>(&data_)) return t->text;
    return std::get<Json>(data_).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  // The same, handing over the text instead of copying it.
  std::string dump() && {
    if (Text* t = std::get_if<Text>(&data_)) return std::move(t->text);
    return std::as_const(*this).dump();
  }

  // The value as a tree (encoded text is parsed).
  Json json() const {
    if (const Text* t = std::get_if<Text>(&data_)) return Json::parse(t->text);
    return std::get<Json>(data_);
  }

 private:
  struct Text {
    std::string text;
    std::vector<Stretch> read_later;
  };
  std::variant<Json, Text> data_;
};

}  // namespace tavro::host
