#pragma once
// The front end's files, compiled into the program Brotli-compressed and
// looked up by path ("/index.html", "/assets/…").
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::shell {

struct EmbeddedAsset {
  std::string_view path;
  std::string_view mime;
  std::string_view brotli;  // compressed bytes
};

// The Content-Type served for a file name.
std::string_view mime_for(std::string_view path);

class AssetTable {
 public:
  AssetTable() = default;
  // `assets` must be sorted by path.
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // "/" means "/index.html". Nullptr for an unknown path.
  const EmbeddedAsset* find(std::string_view path) const;
  size_t size() const { return assets_.size(); }

  static Result<std::string> decompress(const EmbeddedAsset& asset);

 private:
  std::span<const EmbeddedAsset> assets_;
};

}  // namespace tavro::shell
