// Runs the fuzz targets' seed corpora through the same checks in the normal test suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "test_process.h"

namespace {

using Check = std::string (*)(std::string_view);

// Feeds each regular file directly inside dir to the check, without descending into
// subdirectories. Comparing the result with an empty string makes a failure print the broken
// property beside the file name.
void run_corpus(const std::filesystem::path& dir, Check check) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string input = signin_test::read_file(entry.path());
    EXPECT_EQ(check(input), "") << entry.path().filename();
  }
  // Without this count, a directory that holds no files would pass with nothing checked.
  EXPECT_GT(files, 0) << "empty corpus " << dir;
}

TEST(FuzzCorpus, StoredRecord) { run_corpus(std::filesystem::path(FUZZ_CORPUS_DIR) / "stored_record", signin_fuzz::check_stored_record_text); }

TEST(FuzzCorpus, NormalizeNext) { run_corpus(std::filesystem::path(FUZZ_CORPUS_DIR) / "normalize_next", signin_fuzz::check_normalize_next); }

}  // namespace
