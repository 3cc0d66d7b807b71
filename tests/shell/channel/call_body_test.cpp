// The channel's JSON body reader: the values and refusals pages rely on, the limits on what one
// call may cost, lone surrogates, and agreement with the JSON library's reader on everything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "channel/call_body.h"
#include "channel/command_route.h"
#include "tests/shell/channel/body_reference.h"

namespace {

using namespace shell::detail;
using shell::Json;

std::string read(std::string_view body) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  auto parsed = parse_json_body(padded_body({bytes, body.size()}));
  if (!parsed) return "error:" + parsed.error().text;
  return "json:" + parsed->dump();
}

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(unit);
  return out;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct BodyCase {
  const char* name;
  std::string body;
  std::string expect;
};

const std::string kNotJsonText = "error:" + std::string(kNotJson);
const std::string kTooDeepText = "error:" + std::string(kNestsTooDeeply);
const std::string kTooManyText = "error:" + std::string(kTooManyValues);

const BodyCase kCases[] = {
    // Lone surrogates read as U+FFFD; a well-formed pair is one character.
    {"pair", R"({"t":"a\ud83d\ude00"})", "json:{\"t\":\"a\xF0\x9F\x98\x80\"}"},
    {"lone_high_at_end", R"({"t":"a\ud83d"})", "json:{\"t\":\"a\xEF\xBF\xBD\"}"},
    {"lone_low", R"({"t":"\uDC00b"})", "json:{\"t\":\"\xEF\xBF\xBD" "b\"}"},
    {"high_then_plain_escape", R"({"t":"\ud83d\u0041"})", "json:{\"t\":\"\xEF\xBF\xBD" "A\"}"},
    {"high_high_low", R"({"t":"\ud83d\ud83d\ude00"})", "json:{\"t\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"},
    {"lone_surrogate_in_key", R"({"\ud800":1})", "json:{\"\xEF\xBF\xBD\":1}"},
    {"high_then_bad_escape", R"({"t":"\ud83d\x"})", kNotJsonText},
    // Numbers split as they always have: unsigned, signed, and doubles beyond 64 bits.
    {"largest_unsigned", R"({"n":18446744073709551615})", R"(json:{"n":18446744073709551615})"},
    {"beyond_unsigned", R"({"n":18446744073709551616})", R"(json:{"n":1.8446744073709552e+19})"},
    {"smallest_signed", R"({"n":-9223372036854775808})", R"(json:{"n":-9223372036854775808})"},
    {"beyond_signed", R"({"n":-9223372036854775809})", R"(json:{"n":-9.223372036854776e+18})"},
    {"negative_zero", R"({"n":-0})", R"(json:{"n":0})"},
    {"negative_zero_float", R"({"n":-0.0})", R"(json:{"n":-0.0})"},
    {"exponent", R"({"n":1E2})", R"(json:{"n":100.0})"},
    {"underflow", R"({"n":1e-400})", R"(json:{"n":0.0})"},
    {"overflow", R"({"n":1e400})", kNotJsonText},
    {"leading_zero", R"({"n":01})", kNotJsonText},
    {"bare_point", R"({"n":1.})", kNotJsonText},
    {"plus_sign", R"({"n":+1})", kNotJsonText},
    {"not_a_number", R"({"n":NaN})", kNotJsonText},
    {"exponent_of_many_digits", R"({"n":[0e1234567890123456789012,1]})", R"(json:{"n":[0.0,1]})"},
    // Literals, strings and structure.
    {"literals", R"({"a":true,"b":false,"c":null})", R"(json:{"a":true,"b":false,"c":null})"},
    {"cut_literal", R"({"a":tru})", kNotJsonText},
    {"capital_literal", R"({"a":True})", kNotJsonText},
    {"escapes", R"({"s":"\"\\\/\b\f\n\r\t\u00e9\u0000"})", "json:{\"s\":\"\\\"\\\\/\\b\\f\\n\\r\\t\xC3\xA9\\u0000\"}"},
    {"raw_control_character", "{\"s\":\"a\x01\"}", kNotJsonText},
    {"unknown_escape", R"({"s":"\x"})", kNotJsonText},
    {"short_unicode_escape", R"({"s":"\u12"})", kNotJsonText},
    {"unclosed_string", R"({"s":"abc})", kNotJsonText},
    {"repeated_key_keeps_the_last", R"({"a":1,"a":[2]})", R"(json:{"a":[2]})"},
    {"byte_order_mark", "\xEF\xBB\xBF{\"a\":1}", R"(json:{"a":1})"},
    {"white_space_around", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n", R"(json:{"a":[1,2]})"},
    {"trailing_value", R"({"a":1} 2)", kNotJsonText},
    {"trailing_comma", R"({"a":1,})", kNotJsonText},
    {"trailing_comma_in_array", R"([1,])", kNotJsonText},
    {"missing_colon", R"({"a" 1})", kNotJsonText},
    {"missing_comma", R"([1 2])", kNotJsonText},
    {"unclosed_object", R"({"a":1)", kNotJsonText},
    {"scalar_root", "\"x\"", "json:\"x\""},
    {"scalar_root_then_more", "1 2", kNotJsonText},
    {"white_space_only", "  ", kNotJsonText},
    {"text_ends_at_a_nul", std::string("{\"a\":1}\0garbage", 16), R"(json:{"a":1})"},
    {"nul_inside_a_string", std::string("{\"a\":\"x\0\"}", 10), kNotJsonText},
    // Nesting: the limit holds, and a body nested too deeply is reported as that even when
    // something before the deep part is broken too.
    {"nesting_at_limit", nested(256), "json:" + Json::parse(nested(256)).dump()},
    {"nesting_beyond_limit", nested(257), kTooDeepText},
    {"deep_and_broken", "[1,,2," + nested(300) + "]", kTooDeepText},
    {"deep_and_unclosed", std::string(100000, '['), kTooDeepText},
    // Values: the root counts, so an array holds at most one value less than the limit.
    {"values_at_limit", "[" + repeat("0,", kMaxCallValues - 2) + "0]", "json:ok"},
    {"values_beyond_limit", "[" + repeat("0,", kMaxCallValues - 1) + "0]", kTooManyText},
    {"empty_objects_beyond_limit", "[" + repeat("{},", 3 * kMaxCallValues) + "{}]", kTooManyText},
    {"commas_inside_a_text_are_no_values", "{\"t\":\"" + std::string(3 * kMaxCallValues, ',') + "\"}", "json:ok"},
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class BodyCases : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyCases, ReadAsThePageMeantThem) {
  const BodyCase& c = GetParam();
  const std::string got = read(c.body);
  if (c.expect == "json:ok") {
    EXPECT_EQ(got.substr(0, 5), "json:") << got.substr(0, 200);
  } else {
    EXPECT_EQ(got, c.expect);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BodyCases, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The seed bodies of the fuzz corpus and many random mutations of them: wherever the JSON
// library reads a body, the channel reads the same value, and it refuses what the library
// refuses, but for the deliberate differences.
TEST(CallBody, AgreesWithTheJsonLibrary) {
  std::vector<std::string> seeds = {
      R"({"text":"hi","rate":1.5,"lang":null})",
      R"({"event":"e","payload":{"a":[1,-2,3.25e-3,{"b":"c\n\u00e9"}],"t":true,"f":false}})",
      R"({"n":[0,-0,18446744073709551615,18446744073709551616,-9223372036854775809,1e308,1E-5]})",
      R"([{"k":"\ud83d\ude00"},[],{},"",""])",
  };
  for (const auto& entry : std::filesystem::directory_iterator(CHANNEL_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // After the path, origin and content type lines.
    for (int line = 0; line < 3 && !text.empty(); ++line) {
      const auto nl = text.find('\n');
      text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    }
    seeds.push_back(text);
  }
  const std::string alphabet = "{}[]\",:\\u0123456789abdefnrtluE.-+ \x01\xC3\xA9\xFF";
  std::mt19937 random(20261231);
  int mismatches = 0;
  for (const std::string& seed : seeds) {
    EXPECT_EQ(channel_test::body_divergence(seed), "") << seed;
    for (int round = 0; round < 3000 && !seed.empty() && mismatches < 10; ++round) {
      std::string body = seed;
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = random() % (body.size() + 1);
        const char c = alphabet[random() % alphabet.size()];
        switch (random() % 3) {
          case 0: body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), c); break;
          case 1: if (at < body.size()) body.erase(at, 1); break;
          default: if (at < body.size()) body[at] = c; break;
        }
      }
      const std::string divergence = channel_test::body_divergence(body);
      if (!divergence.empty()) {
        ++mismatches;
        ADD_FAILURE() << "body " << Json(body).dump(-1, ' ', false, Json::error_handler_t::replace) << ": "
                      << divergence;
      }
    }
  }
}

// A body beyond the size limit is refused before anything reads it; the text names the limit.
TEST(CallBody, ABodyBeyondTheSizeLimitIsRefused) {
  auto body = std::make_shared<base::ByteBuffer>();
  body->reserve(kMaxCallBody + 1 + kBodyPadding);
  body->resize(kMaxCallBody + 1);
  for (const char* type : {"application/json", "application/octet-stream"}) {
    auto args = parse_call_args("cmd", type, body);
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error().text, "invalid args for command cmd: the body is larger than 128 MiB");
  }
}

}  // namespace
