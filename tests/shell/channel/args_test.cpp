// The argument readers against every JSON type, absence, null, a bytes payload and the number
// boundaries, with the shell's exact texts.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "shell/command_call.h"

namespace {

using shell::Args;
using shell::Json;

// Picks which reader a row goes through. F32 and F64 are separate because the same JSON number can
// give different results: 1e300 stays finite as a double but becomes infinity as a float.
enum class Reader { RequiredString, OptionalString, F64, F32, U64 };

// A marker that is not JSON; run() compares its text before parsing and builds a raw payload
// instead.
constexpr const char* kBytes = "<bytes>";

struct Row {
  const char* name;
  Reader reader;
  const char* args;  // the JSON object text, or kBytes for a raw payload
  std::string expect;  // "none", "value:<text>" or "error:<text>"
};

// Writes the shortest text that reads back as the same T, so the type matters: the float nearest
// 0.1 prints as "0.1", but widened to double first it would print as 0.10000000149011612. Plain or
// exponent form is chosen by length: 2^64 as a double is "18446744073709551616", 20 characters
// against 22 with an exponent, while as a float "1.8446744e+19" is shorter.
template <typename T>
std::string number_text(T v) {
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating NUL, so the end of the text comes from the returned pointer.
  return std::string(buf, r.ptr);
}

// Flattens the three outcomes of an optional reader into one comparable string. The error is
// tested first because the result may be dereferenced only when it holds a value; in **r the first
// star opens the result and the second the optional. The branches need if constexpr, as
// number_text would not compile for a string.
template <typename T>
std::string show(const shell::Result<std::optional<T>>& r) {
  if (!r) return "error:" + r.error().text;
  if (!r->has_value()) return "none";
  if constexpr (std::is_same_v<T, std::string>) return "value:" + **r;
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "value:" + std::to_string(**r);
  else return "value:" + number_text(**r);
}

// Builds the arguments for command "cmd" and reads key "k" with the row's reader. Both names are
// fixed because the expected error texts contain them.
std::string run(const Row& row) {
  Args args = std::string(row.args) == kBytes ? Args("cmd", std::vector<std::uint8_t>{1, 2, 3})
                                               : Args("cmd", Json::parse(row.args));
  switch (row.reader) {
    // Handled without show() because this reader yields a plain string, not an optional: absence
    // is an error here and never "none".
    case Reader::RequiredString: {
      auto r = args.required_string("k");
      return r ? "value:" + *r : "error:" + r.error().text;
    }
    case Reader::OptionalString: return show(args.optional_string("k"));
    case Reader::F64: return show(args.optional_f64("k"));
    case Reader::F32: return show(args.optional_f32("k"));
    case Reader::U64: return show(args.optional_u64("k"));
  }
  // Reached only if reader holds no listed enumerator; the text then matches no row, so the test
  // fails instead of passing unnoticed.
  return "unreachable";
}

// Must stay above kRows: objects at namespace scope in one source file are initialised in order of
// definition, and the table copies this string.
const std::string kBytesError = "error:command cmd expected a value for key k but the IPC call used a bytes payload";
std::string invalid(const std::string& reason) { return "error:invalid args `k` for command `cmd`: " + reason; }

// Null is an error for required text but "none" for the optional readers. For u64, "invalid value"
// marks an integer out of range, such as -1, and "invalid type" a number held as floating point,
// such as 1.0. 18446744073709551616 is one above the 64-bit maximum, so the JSON library stores it
// as a double and it falls in the second group. For f32, 3.4028235e38 lies slightly above the
// largest float but less than half a step away, so it rounds down to that maximum rather than to
// infinity.
const Row kRows[] = {
    // required text
    {"required_absent", Reader::RequiredString, R"({"other":"x"})", "error:command cmd missing required key k"},
    {"required_null", Reader::RequiredString, R"({"k":null})", invalid("invalid type: null, expected a string")},
    {"required_string", Reader::RequiredString, R"({"k":"x"})", "value:x"},
    {"required_empty_string", Reader::RequiredString, R"({"k":""})", "value:"},
    {"required_bool", Reader::RequiredString, R"({"k":true})", invalid("invalid type: boolean `true`, expected a string")},
    {"required_false", Reader::RequiredString, R"({"k":false})", invalid("invalid type: boolean `false`, expected a string")},
    {"required_integer", Reader::RequiredString, R"({"k":5})", invalid("invalid type: integer `5`, expected a string")},
    {"required_negative", Reader::RequiredString, R"({"k":-1})", invalid("invalid type: integer `-1`, expected a string")},
    {"required_float", Reader::RequiredString, R"({"k":1.5})", invalid("invalid type: floating point `1.5`, expected a string")},
    {"required_array", Reader::RequiredString, R"({"k":["x"]})", invalid("invalid type: sequence, expected a string")},
    {"required_object", Reader::RequiredString, R"({"k":{"a":1}})", invalid("invalid type: map, expected a string")},
    {"required_bytes", Reader::RequiredString, kBytes, kBytesError},
    {"required_key_is_case_sensitive", Reader::RequiredString, R"({"K":"x"})", "error:command cmd missing required key k"},
    // optional text
    {"optional_absent", Reader::OptionalString, "{}", "none"},
    {"optional_null", Reader::OptionalString, R"({"k":null})", "none"},
    {"optional_string", Reader::OptionalString, R"({"k":"fa-IR"})", "value:fa-IR"},
    {"optional_integer", Reader::OptionalString, R"({"k":5})", invalid("invalid type: integer `5`, expected a string")},
    {"optional_bool", Reader::OptionalString, R"({"k":true})", invalid("invalid type: boolean `true`, expected a string")},
    {"optional_array", Reader::OptionalString, R"({"k":[]})", invalid("invalid type: sequence, expected a string")},
    {"optional_bytes", Reader::OptionalString, kBytes, kBytesError},
    // f64
    {"f64_absent", Reader::F64, "{}", "none"},
    {"f64_null", Reader::F64, R"({"k":null})", "none"},
    {"f64_integer", Reader::F64, R"({"k":5})", "value:5"},
    {"f64_negative", Reader::F64, R"({"k":-1})", "value:-1"},
    {"f64_float", Reader::F64, R"({"k":1.5})", "value:1.5"},
    {"f64_huge", Reader::F64, R"({"k":1e300})", "value:1e+300"},
    {"f64_u64_max", Reader::F64, R"({"k":18446744073709551615})", "value:18446744073709551616"},
    {"f64_string", Reader::F64, R"({"k":"x"})", invalid("invalid type: string \"x\", expected f64")},
    {"f64_string_escaped", Reader::F64, R"({"k":"a\"b\\c\nd"})", invalid(R"(invalid type: string "a\"b\\c\nd", expected f64)")},
    {"f64_bool", Reader::F64, R"({"k":false})", invalid("invalid type: boolean `false`, expected f64")},
    {"f64_array", Reader::F64, R"({"k":[1]})", invalid("invalid type: sequence, expected f64")},
    {"f64_object", Reader::F64, R"({"k":{}})", invalid("invalid type: map, expected f64")},
    {"f64_bytes", Reader::F64, kBytes, kBytesError},
    // f32: integers and floats to the nearest float; beyond the float range, infinity
    {"f32_absent", Reader::F32, "{}", "none"},
    {"f32_null", Reader::F32, R"({"k":null})", "none"},
    {"f32_integer", Reader::F32, R"({"k":3})", "value:3"},
    {"f32_negative", Reader::F32, R"({"k":-1})", "value:-1"},
    {"f32_float", Reader::F32, R"({"k":1.5})", "value:1.5"},
    {"f32_nearest", Reader::F32, R"({"k":0.1})", "value:0.1"},
    {"f32_huge_is_infinity", Reader::F32, R"({"k":1e300})", "value:inf"},
    {"f32_huge_negative_is_minus_infinity", Reader::F32, R"({"k":-1e300})", "value:-inf"},
    {"f32_just_above_max_rounds_to_max", Reader::F32, R"({"k":3.4028235e38})", "value:3.4028235e+38"},
    {"f32_tiny_is_zero", Reader::F32, R"({"k":1e-300})", "value:0"},
    {"f32_u64_max", Reader::F32, R"({"k":18446744073709551615})", "value:1.8446744e+19"},
    {"f32_string", Reader::F32, R"({"k":"1.5"})", invalid("invalid type: string \"1.5\", expected f32")},
    {"f32_bool", Reader::F32, R"({"k":true})", invalid("invalid type: boolean `true`, expected f32")},
    {"f32_bytes", Reader::F32, kBytes, kBytesError},
    // u64: whole, non-negative, within 64 bits
    {"u64_absent", Reader::U64, "{}", "none"},
    {"u64_null", Reader::U64, R"({"k":null})", "none"},
    {"u64_zero", Reader::U64, R"({"k":0})", "value:0"},
    {"u64_minus_zero", Reader::U64, R"({"k":-0})", "value:0"},
    {"u64_value", Reader::U64, R"({"k":4096})", "value:4096"},
    {"u64_max", Reader::U64, R"({"k":18446744073709551615})", "value:18446744073709551615"},
    {"u64_max_plus_one", Reader::U64, R"({"k":18446744073709551616})",
     invalid("invalid type: floating point `18446744073709551616.0`, expected u64")},
    {"u64_minus_one", Reader::U64, R"({"k":-1})", invalid("invalid value: integer `-1`, expected u64")},
    {"u64_min_i64", Reader::U64, R"({"k":-9223372036854775808})",
     invalid("invalid value: integer `-9223372036854775808`, expected u64")},
    {"u64_fraction", Reader::U64, R"({"k":1.5})", invalid("invalid type: floating point `1.5`, expected u64")},
    {"u64_whole_float", Reader::U64, R"({"k":1.0})", invalid("invalid type: floating point `1.0`, expected u64")},
    {"u64_small_float", Reader::U64, R"({"k":1e-7})", invalid("invalid type: floating point `0.0000001`, expected u64")},
    {"u64_string", Reader::U64, R"({"k":"1"})", invalid("invalid type: string \"1\", expected u64")},
    {"u64_bool", Reader::U64, R"({"k":true})", invalid("invalid type: boolean `true`, expected u64")},
    {"u64_object", Reader::U64, R"({"k":{}})", invalid("invalid type: map, expected u64")},
    {"u64_bytes", Reader::U64, kBytes, kBytesError},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class ArgsReaders : public ::testing::TestWithParam<Row> {};

TEST_P(ArgsReaders, AnswersTheShellsText) { EXPECT_EQ(run(GetParam()), GetParam().expect); }

// The prefix in the row names keeps them unique across readers, as in f64_null and u64_null. These
// tests register as Table/ArgsReaders, so the plain tests below can use the suite name ArgsReaders
// without a clash.
INSTANTIATE_TEST_SUITE_P(Table, ArgsReaders, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ArgsReaders, ControlCharactersInAStringAreEscapedInTheReason) {
  Args args("cmd", Json{{"k", std::string("a\tb\x01")}});
  auto r = args.optional_u64("k");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "invalid args `k` for command `cmd`: invalid type: string \"a\\tb\\u{1}\", expected u64");
}

// An array at the root is not reported as a wrong type; it acts like an empty object, so a
// required key is missing and an optional one reads as none.
TEST(ArgsReaders, ArgumentsThatAreNoObjectHaveNoKeys) {
  Args args("cmd", Json::array({1, 2}));
  EXPECT_EQ(args.required_string("k").error().text, "command cmd missing required key k");
  EXPECT_FALSE(args.optional_f64("k")->has_value());
}

TEST(ArgsReaders, ABytesPayloadKeepsItsBytes) {
  Args args("cmd", std::vector<std::uint8_t>{0, 255, 10});
  EXPECT_TRUE(args.is_bytes());
  // The extra parentheses keep the macro from splitting the braced list at its commas. Zero, 255
  // and a newline would show up any handling of the payload as text.
  EXPECT_EQ(args.bytes(), (std::vector<std::uint8_t>{0, 255, 10}));
}

}  // namespace
