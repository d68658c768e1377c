/*
 * Finds embedded files by binary search over a path-sorted table and unpacks their Brotli data
 * into a string.
 */
#include "app/shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tavro::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  if (path == "/") path = "/index.html";
  // lower_bound gives the first path not less than the wanted one, so equality is still checked:
  // "/assets" can land on "/assets/index.js".
  auto it = std::lower_bound(assets_.begin(), assets_.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != assets_.end() && it->path == path ? &*it : nullptr;
}

Result<std::string> AssetTable::decompress(const EmbeddedAsset& asset) {
  std::string out;
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return fail(std::string("out of memory"));
  size_t avail_in = asset.brotli.size();
  auto* next_in = reinterpret_cast<const uint8_t*>(asset.brotli.data());
  BrotliDecoderResult rc;
  // Output comes through a 64 KiB buffer, so 200000 bytes take at least four rounds.
  do {
    uint8_t buf[1 << 16];
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    rc = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  } while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Input that ends early stops the loop with NEEDS_MORE_INPUT and counts as corrupt too.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS)
    return fail("embedded file " + std::string(asset.path) + " is corrupt");
  return out;
}

}  // namespace tavro::shell
