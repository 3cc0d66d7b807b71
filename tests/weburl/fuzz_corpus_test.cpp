// Runs every seed of the fuzz target's corpus through the same check the fuzz
// target makes, so a regression in a seed shows up without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "roundtrip_check.h"

namespace {

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(WEBURL_FUZZ_CORPUS_DIR)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string test_name(const testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class WeburlFuzzCorpus : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(WeburlFuzzCorpus, RoundTrips) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  std::ostringstream content;
  content << in.rdbuf();
  const std::optional<std::string> problem = weburl_test::check_roundtrip(content.str());
  EXPECT_FALSE(problem) << *problem;
}

INSTANTIATE_TEST_SUITE_P(Seeds, WeburlFuzzCorpus, testing::ValuesIn(corpus_files()), test_name);

TEST(WeburlFuzzCorpusDir, IsNotEmpty) { EXPECT_GE(corpus_files().size(), 10u); }

}  // namespace
