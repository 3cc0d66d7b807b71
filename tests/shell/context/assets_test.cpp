#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/context.h"

namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::string pseudo_random(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

TEST(ShellAssets, LookupDecompressesWhatWasStored) {
  struct Row {
    const char* name;
    std::string content;
  };
  const Row rows[] = {
      {"page", "<!doctype html>\n<!-- placeholder -->\n<html><body></body></html>\n"},
      {"empty", ""},
      {"larger than one output chunk", pseudo_random(300000)},
  };
  for (const Row& row : rows) {
    const auto stored = compress(row.content);
    const shell::Assets assets({{"/index.html", stored}});
    const auto got = assets.get("/index.html");
    ASSERT_TRUE(got.has_value()) << row.name;
    EXPECT_EQ(std::string(got->begin(), got->end()), row.content) << row.name;
  }
}

TEST(ShellAssets, LookupAnswersNoneForMissingOrDamagedEntries) {
  const auto good = compress(pseudo_random(5000));
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0x42);
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  const std::vector<std::uint8_t> empty;
  const shell::Assets assets({{"/good", good}, {"/truncated", truncated}, {"/trailing", trailing},
                              {"/garbage", garbage}, {"/empty", empty}});
  struct Row {
    const char* name;
    const char* path;
  };
  const Row rows[] = {
      {"missing path", "/missing"},
      {"path without its slash", "good"},
      {"truncated stream", "/truncated"},
      {"bytes after the stream", "/trailing"},
      {"not brotli", "/garbage"},
      {"no bytes at all", "/empty"},
  };
  for (const Row& row : rows) EXPECT_FALSE(assets.get(row.path).has_value()) << row.name;
  EXPECT_TRUE(assets.get("/good").has_value());
}

TEST(ShellAssets, ContentTypesFollowTheExtension) {
  struct Row {
    const char* path;
    const char* type;
  };
  const Row rows[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/style.css", "text/css; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/data.bin", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const Row& row : rows) EXPECT_STREQ(shell::Assets::content_type(row.path), row.type) << row.path;
}

}  // namespace
