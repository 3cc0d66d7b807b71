// Runs every input of the fuzz target's seed corpus, so that the ordinary build checks the same
// invariants the fuzzer does, and every crash the fuzzer once found stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> corpus() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CHANNEL_FUZZ_CORPUS))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class ChannelFuzzCorpus : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(ChannelFuzzCorpus, HoldsTheInvariants) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 0);
}

TEST(ChannelFuzzCorpus, IsNotEmpty) { EXPECT_GE(corpus().size(), 10u); }

INSTANTIATE_TEST_SUITE_P(Seeds, ChannelFuzzCorpus, ::testing::ValuesIn(corpus()), [](const auto& row) {
  std::string name = row.param.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
