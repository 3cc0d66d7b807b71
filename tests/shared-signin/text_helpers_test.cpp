// The pure text helpers: the sign-in directory's name, the next path and session address, the
// Persian language-tag test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "build_settings.h"
#include "url/language_tag.h"
#include "url/next_path.h"
#include "store/signin_dir.h"

namespace signin {
namespace {

using std::nullopt;

struct DirCase {
  const char* name;
  // The rows fill this in the order explicit directory, runtime directory, home, TMPDIR; nullopt
  // means unset, which the rows keep apart from an empty string.
  SigninDirEnv env;
  std::string expected;
};

// A non-empty explicit directory is used whole, with no hashed name added. Otherwise the base is
// the runtime directory, then TMPDIR, then /tmp, with an empty value passed over like an unset
// one. The suffix depends on the home alone: /home/user gives 09ba673d under all three bases.
TEST(SigninDir, FollowsTheThreeEnvironmentRules) {
  const DirCase cases[] = {
      {"explicit dir is the dir itself", {"/srv/signin", "/run/user/1000", "/home/user", nullopt}, "/srv/signin"},
      {"explicit dir may be any bytes", {std::string("/srv/\xff\xfe"), nullopt, "/home/user", nullopt},
       "/srv/\xff\xfe"},
      {"empty explicit dir is ignored", {"", "/run/user/1000", "/home/user", nullopt},
       "/run/user/1000/vexlo-signin-09ba673d"},
      {"runtime dir with home /home/user", {nullopt, "/run/user/1000", "/home/user", nullopt},
       "/run/user/1000/vexlo-signin-09ba673d"},
      {"home /root", {nullopt, "/run/user/0", "/root", nullopt}, "/run/user/0/vexlo-signin-d5b83f0a"},
      {"empty runtime dir falls back to TMPDIR", {nullopt, "", "/home/user", "/var/tmp"},
       "/var/tmp/vexlo-signin-09ba673d"},
      {"no runtime dir and no TMPDIR gives /tmp", {nullopt, nullopt, "/home/user", nullopt},
       "/tmp/vexlo-signin-09ba673d"},
      {"empty TMPDIR gives /tmp", {nullopt, nullopt, "/home/user", ""}, "/tmp/vexlo-signin-09ba673d"},
      {"HOME unset hashes as empty", {nullopt, "/run/user/1000", nullopt, nullopt},
       "/run/user/1000/vexlo-signin-84222325"},
      {"HOME empty hashes as empty", {nullopt, "/run/user/1000", "", nullopt}, "/run/user/1000/vexlo-signin-84222325"},
      {"HOME not UTF-8 hashes as empty", {nullopt, "/run/user/1000", std::string("/home/\xff"), nullopt},
       "/run/user/1000/vexlo-signin-84222325"},
      {"runtime dir raw bytes kept", {nullopt, std::string("/run/\xc3\x28"), "/root", nullopt},
       "/run/\xc3\x28/vexlo-signin-d5b83f0a"},
  };
  for (const auto& c : cases) {
    // native() compares the raw bytes. Comparing two paths goes element by element and would treat
    // a doubled slash as equal to a single one.
    EXPECT_EQ(signin_dir(c.env).native(), c.expected) << c.name;
  }
}

TEST(SigninDir, HashUsesTheLow32BitsOfTheFnv64Constants) {
  // Not the 32-bit FNV-1a constants: "a" under those would give e40c292c.
  EXPECT_EQ(signin_dir_hash(""), 0x84222325u);
  EXPECT_NE(signin_dir_hash("a"), 0xe40c292cu);
  // One FNV-1a step by hand: 0x84222325 ^ 0x61 is 0x84222344, and times 435 (0x1b3, the low half
  // of the 64-bit prime) modulo 2^32 that is 0x8601ec8c. The unsigned type matters, because the
  // product must wrap.
  std::uint32_t h = 0x84222325u;
  h = (h ^ 'a') * 435u;
  EXPECT_EQ(signin_dir_hash("a"), h);
  EXPECT_EQ(signin_dir_name(std::string_view("/home/user")), "vexlo-signin-09ba673d");
  EXPECT_EQ(signin_dir_name(std::string_view("/root")), "vexlo-signin-d5b83f0a");
  // Zero-padded to eight digits whatever the value.
  for (const char* home : {"", "/", "/home/a", "/home/zz", "/x/y/z/w"}) {
    const std::string name = signin_dir_name(std::string_view(home));
    // The prefix has 13 characters, so the name has 21 for any home. A hash printed without
    // leading zeros would come out shorter.
    EXPECT_EQ(name.size(), std::string("vexlo-signin-").size() + 8) << home;
  }
}

// The environment belongs to the whole process and these settings outlast the test, so a test that
// reads the same variables has to set them itself. The empty VEXLO_SIGNIN_DIR in the first step
// must act like an unset one.
TEST(SigninDir, ReadsTheProcessEnvironment) {
  ::setenv("VEXLO_SIGNIN_DIR", "", 1);
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  ::setenv("HOME", "/root", 1);
  EXPECT_EQ(signin_dir().native(), "/run/user/4242/vexlo-signin-d5b83f0a");
  ::setenv("VEXLO_SIGNIN_DIR", "/somewhere/else", 1);
  EXPECT_EQ(signin_dir().native(), "/somewhere/else");
  ::unsetenv("VEXLO_SIGNIN_DIR");
  ::unsetenv("HOME");
  EXPECT_EQ(signin_dir().native(), "/run/user/4242/vexlo-signin-84222325");
}

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(PercentEncode, KeepsOnlyTheUnreservedSet) {
  // The row with control bytes passes its length, 3, because a plain literal would end at the
  // leading NUL and test an empty string.
  const TextCase cases[] = {
      {"unreserved stay", "AZaz09-._~", "AZaz09-._~"},
      {"plus and slash", "a+b/c", "a%2Bb%2Fc"},
      {"query characters", "?=&%# ", "%3F%3D%26%25%23%20"},
      {"non-ASCII byte by byte", "\xc3\xa9", "%C3%A9"},
      {"control and high bytes", std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_component(c.input), c.expected) << c.name;
}

TEST(NormalizeNext, ReducesAnyAddressToASameOriginPath) {
  const TextCase cases[] = {
      {"full address", "https://h/app/x?y=1#z", "/app/x?y=1#z"},
      {"host only", "https://h", "/"},
      {"host and query", "https://h?x=1", "/?x=1"},
      {"protocol-relative", "//e/p", "/e/p"},
      {"leading host-like text", "a/b", "/b"},
      {"first :// is in the query", "/x?next=https://h/y", "/y"},
      {"empty", "", "/"},
      {"fragment only", "#top", "/#top"},
      {"three slashes", "///x", "/x"},
      {"inner double slash stays", "h/app//x", "/app//x"},
      {"White_Space trimmed", " \t\xe3\x80\x80https://h/a\xc2\xa0\n", "/a"},
      {"panel address", "https://panel.vexlo.test/app/dravik-lab?standalone=1&sv=1.0.0.2",
       "/app/dravik-lab?standalone=1&sv=1.0.0.2"},
      {"just a slash", "/", "/"},
      {"only slashes", "////", "/"},
      {"no path characters", "example", "/"},
      {"scheme and nothing", "https://", "/"},
      // A browser reads "\" as "/" and drops tab and newlines, so these would leave the origin.
      {"backslash after slash", "/\\evil.test", "/evil.test"},
      {"address with backslash path", "https://h/\\evil.test/x", "/evil.test/x"},
      {"tab between slashes", "/\t/evil.test", "/evil.test"},
      {"newline between slashes", "https://h/\n/evil.test", "/evil.test"},
      {"mixed run", "https://h//\\/\\x", "/x"},
      {"backslash later stays", "/a\\b", "/a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_next(c.input), c.expected) << c.name;
}

TEST(SessionUrl, CarriesTicketAndNextPercentEncoded) {
  const std::string origin(build_settings::kSigninOrigin);
  // The "&" and "=" inside the next path must be encoded, or "sv" would become a parameter of the
  // session address itself. With no third argument the origin is the one from the build settings.
  EXPECT_EQ(session_url("ab+/~.c", "/app/dravik-lab?standalone=1&sv=1.0.0.2"),
            origin + "/api/sso/session?ticket=ab%2B%2F~.c&next=%2Fapp%2Fdravik-lab%3Fstandalone%3D1%26sv%3D1.0.0.2");
  EXPECT_EQ(session_url("t", "/\xc3\xa9", "https://o.test"), "https://o.test/api/sso/session?ticket=t&next=%2F%C3%A9");
}

struct TagCase {
  const char* input;
  bool persian;
};

TEST(PersianLanguageTag, ReadsTheLanguagePart) {
  // The part before the first "-", "_", "." or "@" must match a whole code, ignoring case: "farsi"
  // is no match, "-fa" has an empty language part, and the space in "fa ir" separates nothing. The
  // last row splits its literal because "\x80fa" would be read as one long hex escape.
  const TagCase cases[] = {
      {"fa_IR.UTF-8", true}, {"FA", true},      {"fas", true},     {"per-IR", true},   {"prs", true},
      {"fa@latin", true},    {"pes", true},     {" fa-IR ", true}, {"Fa.utf8", true},  {"f", false},
      {"farsi", false},      {"en_US.UTF-8", false}, {"C", false}, {"", false},        {"   ", false},
      {"-fa", false},        {"fa ir", false},  {"ar_IR", false},  {"\xe3\x80\x80" "fa", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_persian_language_tag(c.input), c.persian) << '"' << c.input << '"';
}

}  // namespace
}  // namespace signin
