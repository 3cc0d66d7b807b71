// URLs parsed per second on a mixed list, next to the time it takes just to
// copy the same strings (the floor any parser that builds its own copy pays).
// Prints both rates and their ratio; run by hand, never a pass/fail test.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "weburl/url.h"

namespace {

struct Input {
  std::string text;
  bool relative;
};

std::vector<Input> mixed_list() {
  static const char* const kPatterns[] = {
      "https://example.com/",
      "https://www.example.com/path/to/page.html?query=1&b=2#frag",
      "http://user:password@host.example.org:8080/a/b/../c/./d?x=y",
      "HTTP://EXAMPLE.COM/UPPER/Case",
      "https://api.example.net/v1/items/12345?fields=name,price&sort=-date",
      "http://192.168.0.1:3000/status",
      "http://0x7f.1/",
      "http://[2001:db8::1]:443/x",
      "http://[::ffff:10.0.0.1]/",
      "https://b\xC3\xBC" "cher.example/\xC3\xA4rger?q=\xC3\xB6",
      "https://\xE2\x98\x83.example/snow",
      "https://xn--nxasmq6b.example/",
      "file:///C:/Users/someone/Documents/file%20name.txt",
      "file://server/share/folder/file",
      "file:///home/user/.config/app/settings.json",
      "data:text/plain;base64,SGVsbG8sIFdvcmxkIQ==",
      "mailto:someone@example.com?subject=hello",
      "javascript:void(0)",
      "blob:https://example.com/550e8400-e29b-41d4-a716-446655440000",
      "ws://socket.example.com:8081/chat",
      "wss://socket.example.com/live?token=abc",
      "ftp://ftp.example.org/pub/file.tar.gz",
      "sc://opaque.host/p/q?r#s",
      "https://example.com/a%20b/%2e%2e/c?d=%41#%20",
      "  https://example.com/with spaces and\ttabs  ",
      "https://example.com/very/long/path/with/many/segments/one/two/three/four/five/six/seven/eight",
  };
  static const char* const kRelative[] = {
      "../other/page?x=1", "/absolute/path", "?only=query", "#only-fragment",
      "sibling.html",      "//cdn.example.net/lib.js", "./a/./b/../c",
  };
  std::vector<Input> list;
  for (int round = 0; round < 200; ++round) {
    for (const char* p : kPatterns) {
      std::string text = p;
      // Vary the strings so nothing is served from a cache of identical work.
      text += (text.find('?') == std::string::npos ? "?n=" : "&n=") + std::to_string(round);
      list.push_back({text, false});
    }
    for (const char* r : kRelative) list.push_back({std::string(r) + std::to_string(round), true});
  }
  return list;
}

template <typename F>
double best_seconds(int repetitions, F&& pass) {
  double best = 1e300;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count());
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<Input> list = mixed_list();
  const std::optional<weburl::Url> base = weburl::parse("https://user@www.example.com:8443/dir/sub/page.html?q#f");
  if (!base) {
    std::fprintf(stderr, "base did not parse\n");
    return 1;
  }
  constexpr int kRepetitions = 30;

  std::vector<std::string> copies(list.size());
  std::uint64_t sink = 0;
  const double copy_s = best_seconds(kRepetitions, [&] {
    for (std::size_t i = 0; i < list.size(); ++i) {
      copies[i] = std::string();
      copies[i] = list[i].text;
      sink += copies[i].size();
    }
  });

  std::size_t failures = 0;
  const double parse_s = best_seconds(kRepetitions, [&] {
    failures = 0;
    for (const Input& in : list) {
      const std::optional<weburl::Url> url = in.relative ? weburl::parse(in.text, &*base) : weburl::parse(in.text);
      if (url) sink += url->href().size();
      else ++failures;
    }
  });

  const double n = static_cast<double>(list.size());
  std::printf("weburl: %zu URLs in the mixed list (%zu fail to parse), best of %d passes\n", list.size(), failures,
              kRepetitions);
  std::printf("  copy the strings : %12.0f per second (%.1f ns each)\n", n / copy_s, copy_s / n * 1e9);
  std::printf("  parse            : %12.0f per second (%.1f ns each)\n", n / parse_s, parse_s / n * 1e9);
  std::printf("  parse / copy time: %.1fx\n", parse_s / copy_s);
  std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(sink));
  return 0;
}
