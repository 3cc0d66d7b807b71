// Drives the weburl_probe program the way an outside conformance checker does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Returns what the probe wrote to standard output. Setup or exit failures come back as plain text
// instead, so they show up as a mismatch in the calling test. A fresh directory for each call
// keeps parallel runs apart.
std::string run_probe(const std::string& input) {
  char dir_template[] = "/tmp/weburl_probe_test_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) return "mkdtemp failed";
  const std::filesystem::path in_path = std::filesystem::path(dir) / "in.txt";
  const std::filesystem::path out_path = std::filesystem::path(dir) / "out.txt";
  {
    // The inner scope closes the stream, which flushes the input to disk before the shell opens
    // it.
    std::ofstream in(in_path, std::ios::binary);
    in << input;
  }
  // The single quotes stop the shell from splitting the paths, so none of them may contain a
  // single quote.
  const std::string command =
      std::string("'") + WEBURL_PROBE_PATH + "' < '" + in_path.string() + "' > '" + out_path.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream out(out_path, std::ios::binary);
  std::ostringstream text;
  text << out.rdbuf();
  // The output is already in memory, and removal comes before the status check so that a failing
  // probe leaves no directory behind.
  std::filesystem::remove_all(dir);
  if (status != 0) return "probe exited with " + std::to_string(status);
  return text.str();
}

TEST(WeburlProbe, WritesAllComponentsInOrder) {
  EXPECT_EQ(run_probe("https://u:p@EXAMPLE.com:8443/a/../b?c#d\n"),
            "{\"href\":\"https://u:p@example.com:8443/b?c#d\",\"protocol\":\"https:\",\"username\":\"u\","
            "\"password\":\"p\",\"host\":\"example.com:8443\",\"hostname\":\"example.com\",\"port\":\"8443\","
            "\"pathname\":\"/b\",\"search\":\"?c\",\"hash\":\"#d\",\"origin\":\"https://example.com:8443\"}\n");
}

TEST(WeburlProbe, ResolvesAgainstBaseAfterTab) {
  EXPECT_EQ(run_probe("../x\tsc://h/a/b\n"),
            "{\"href\":\"sc://h/x\",\"protocol\":\"sc:\",\"username\":\"\",\"password\":\"\",\"host\":\"h\","
            "\"hostname\":\"h\",\"port\":\"\",\"pathname\":\"/x\",\"search\":\"\",\"hash\":\"\","
            "\"origin\":\"null\"}\n");
}

// The four failures are a port above 65535, a base that does not parse, an empty line without a
// base, and a relative name without a base.
TEST(WeburlProbe, ReportsFailuresOnePerLine) {
  EXPECT_EQ(run_probe("http://a:99999/\nx\tnot a base\n\nx\n"),
            "{\"failure\":true}\n{\"failure\":true}\n{\"failure\":true}\n{\"failure\":true}\n");
}

TEST(WeburlProbe, EscapesJsonSpecialCharacters) {
  // Backslashes and quotes survive in non-special paths and must be escaped.
  const std::string out = run_probe("sc:a\\\"b\n");
  // JSON doubles the backslash and escapes the quote, so the path holding one of each is written
  // with three backslashes before the quote.
  EXPECT_NE(out.find("\"pathname\":\"a\\\\\\\"b\""), std::string::npos) << out;
}

// Both inputs produce output of equal length, so a doubled size shows that the unterminated line
// was answered too.
TEST(WeburlProbe, LastLineWithoutNewline) {
  EXPECT_EQ(run_probe("sc:x\nsc:y").size(), 2 * run_probe("sc:x\n").size());
}

}  // namespace
