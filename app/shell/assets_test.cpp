/*
 * Checks the asset table's lookup and decompression on data compressed by the test itself, and the
 * content types given for file names.
 */
#include "app/shell/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace tavro::shell {
namespace {

std::string brotli(const std::string& data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  // size went in as the buffer's capacity and came back as the bytes written, so the spare tail is
  // cut off.
  out.resize(size);
  return out;
}

TEST(Assets, LooksUpByPathAndDecompresses) {
  // The script is larger than the decoder's 65536-byte buffer, so it needs several rounds.
  std::string page = "<!doctype html><title>Tavro</title>", script(200000, 'x');
  std::string p1 = brotli(script), p2 = brotli(page);
  // Entries stand in path order, as find() requires, and view p1 and p2, which must outlive the
  // table.
  const EmbeddedAsset table[] = {{"/assets/index.js", mime_for("/assets/index.js"), p1},
                                 {"/index.html", mime_for("/index.html"), p2}};
  AssetTable assets(table);
  ASSERT_TRUE(assets.find("/"));
  EXPECT_EQ(*AssetTable::decompress(*assets.find("/")), page);
  EXPECT_EQ(*AssetTable::decompress(*assets.find("/assets/index.js")), script);
  EXPECT_FALSE(assets.find("/assets/missing.js"));
  EXPECT_FALSE(assets.find("/assets"));
  EmbeddedAsset broken{"/x", "", "not brotli at all"};
  EXPECT_FALSE(AssetTable::decompress(broken));
}

TEST(Assets, ContentTypes) {
  EXPECT_EQ(mime_for("/assets/onig.wasm"), "application/wasm");
  EXPECT_EQ(mime_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_for("/assets/a.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_for("/assets/Inter.woff2"), "font/woff2");
  // The dot belongs to a directory, so it does not count as an extension.
  EXPECT_EQ(mime_for("/assets.d/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace tavro::shell
