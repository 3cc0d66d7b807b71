// Replays the decoder fuzz target's seed corpus in the ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>

#include "base64_property.h"
#include "test_support.h"

namespace {

TEST(DecoderCorpus, EverySeedKeepsTheRoundTripProperties) {
  const std::filesystem::path corpus = VEXLO_DECODER_CORPUS;
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = commands_test::read_file(entry.path());
    EXPECT_EQ(commands_test::check_decoder_properties(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
              "")
        << entry.path().filename();
    ++seeds;
  }
  EXPECT_GT(seeds, 0u) << "no seeds in " << corpus;
}

TEST(DecoderCorpus, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t size = 0; size <= all.size(); ++size) {
    EXPECT_EQ(commands_test::check_decoder_properties(all.data(), size), "") << size;
  }
}

}  // namespace
