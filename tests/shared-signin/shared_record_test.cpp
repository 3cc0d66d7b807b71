// The shared record's rules, its stored form, and the reader of stored texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/shared_record.h"
#include "store/signout_stamp.h"
#include "record_printer.h"

namespace signin {
namespace {

const std::string kToken = "abcdefghijklmnop";  // 16 bytes, the shortest valid token
// Mixes lower case, upper case, a digit, an underscore and a hyphen, so accepted rows exercise
// more than plain letters.
const std::string kUser = "user_1-A";

// One text for the reader and the record it must give. The text is a std::string because some rows
// are assembled at run time, such as the token of 4096 bytes.
struct ReadCase {
  const char* name;
  std::string text;
  std::optional<SharedRecord> expected;  // nullopt: no record
};

// Builds an expected record with version 1, the only version the reader accepts. The strings are
// taken by value and moved, so rows can pass the same u and t again and again.
SharedRecord rec(std::string user, std::string token, std::int64_t at) { return SharedRecord{1, std::move(user), std::move(token), at}; }

// Accepted rows come first, refused ones after the blank line. Limits are tested from both sides:
// a user_id of 64 bytes passes and 65 fails, a token of 4096 passes and 4097 fails, and updated_at
// may be INT64_MAX but not one more. A repeated member at the top level refuses the record even
// when its name is unknown or both values agree, while a repeat inside an ignored nested value
// does no harm. The array form has a fixed order, with updated_at as an optional fourth element.
TEST(StoredRecord, ReadsEveryStoredForm) {
  // The raw strings below spell these two values out, so a change to kUser or kToken must be made
  // in the rows as well.
  const std::string u = kUser;
  const std::string t = kToken;
  const ReadCase cases[] = {
      {"stored form", R"({"v":1,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop","updated_at":1700000000000})",
       rec(u, t, 1700000000000)},
      {"members in any order", R"({"updated_at":5,"refresh_token":"abcdefghijklmnop","user_id":"user_1-A","v":1})",
       rec(u, t, 5)},
      {"whitespace around and inside", " \t\r\n{ \"v\" : 1 , \"user_id\" : \"user_1-A\", \"refresh_token\":\"abcdefghijklmnop\" } \n",
       rec(u, t, 0)},
      {"updated_at missing is 0", R"({"v":1,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", rec(u, t, 0)},
      {"extra member ignored", R"({"v":1,"user_id":"user_1-A","display_name":"Ana","refresh_token":"abcdefghijklmnop"})",
       rec(u, t, 0)},
      {"extra nested member ignored",
       R"({"v":1,"extra":{"a":[1,{"b":null}],"a":2},"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", rec(u, t, 0)},
      {"array of three", R"([1,"user_1-A","abcdefghijklmnop"])", rec(u, t, 0)},
      {"array of four", R"([1,"user_1-A","abcdefghijklmnop",-7])", rec(u, t, -7)},
      {"escapes decoded before validation", R"({"v":1,"user_id":"user\u005f1-A","refresh_token":"abcdefghijklmno\u0070"})",
       rec(u, t, 0)},
      {"escaped member name", R"({"v":1,"user\u005fid":"user_1-A","refresh_token":"abcdefghijklmnop"})", rec(u, t, 0)},
      {"updated_at at INT64_MAX", R"({"v":1,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop","updated_at":9223372036854775807})",
       rec(u, t, INT64_MAX)},
      {"updated_at at INT64_MIN", R"({"v":1,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop","updated_at":-9223372036854775808})",
       rec(u, t, INT64_MIN)},
      {"every token character", R"({"v":1,"user_id":"a","refresh_token":"AZaz09+-./=_~xyz"})", rec("a", "AZaz09+-./=_~xyz", 0)},
      {"user_id of 64 bytes", R"({"v":1,"user_id":")" + std::string(64, 'u') + R"(","refresh_token":"abcdefghijklmnop"})",
       rec(std::string(64, 'u'), t, 0)},
      {"token of 4096 bytes", R"({"v":1,"user_id":"u","refresh_token":")" + std::string(4096, 't') + R"("})",
       rec("u", std::string(4096, 't'), 0)},

      {"v 2", R"({"v":2,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v 0", R"({"v":0,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v 256", R"({"v":256,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v -1", R"({"v":-1,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v 1.0 is not whole-number syntax", R"({"v":1.0,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v 1e0", R"({"v":1e0,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v as text", R"({"v":"1","user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v true", R"({"v":true,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v missing", R"({"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"user_id missing", R"({"v":1,"refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"refresh_token missing", R"({"v":1,"user_id":"user_1-A"})", std::nullopt},
      {"user_id twice", R"({"v":1,"user_id":"user_1-A","user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"v twice", R"({"v":1,"v":1,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"unknown member twice", R"({"v":1,"n":1,"n":2,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"user_id of 65 bytes", R"({"v":1,"user_id":")" + std::string(65, 'u') + R"(","refresh_token":"abcdefghijklmnop"})",
       std::nullopt},
      {"empty user_id", R"({"v":1,"user_id":"","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"user_id with a dot", R"({"v":1,"user_id":"a.b","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"user_id not a string", R"({"v":1,"user_id":7,"refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"token of 15 bytes", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmno"})", std::nullopt},
      {"token of 4097 bytes", R"({"v":1,"user_id":"u","refresh_token":")" + std::string(4097, 't') + R"("})", std::nullopt},
      {"token with a space", R"({"v":1,"user_id":"u","refresh_token":"abcdefgh ijklmnop"})", std::nullopt},
      {"token with an escaped NUL", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop\u0000"})", std::nullopt},
      {"token with non-ASCII", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop\u00e9"})", std::nullopt},
      {"updated_at above INT64_MAX", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":9223372036854775808})",
       std::nullopt},
      {"updated_at below INT64_MIN", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":-9223372036854775809})",
       std::nullopt},
      {"updated_at fraction", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":1.5})", std::nullopt},
      {"updated_at null", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":null})", std::nullopt},
      {"updated_at text", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":"5"})", std::nullopt},
      {"array of two", R"([1,"user_1-A"])", std::nullopt},
      {"array of five", R"([1,"user_1-A","abcdefghijklmnop",5,6])", std::nullopt},
      {"array in wrong order", R"(["user_1-A",1,"abcdefghijklmnop"])", std::nullopt},
      {"array with a nested element", R"([1,"user_1-A","abcdefghijklmnop",[5]])", std::nullopt},
      {"trailing text", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop"}x)", std::nullopt},
      {"two values", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop"}{})", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF" R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"comment", R"({"v":1,/*c*/"user_id":"u","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"trailing comma", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop",})", std::nullopt},
      {"single quotes", R"({'v':1,'user_id':'u','refresh_token':'abcdefghijklmnop'})", std::nullopt},
      {"lone surrogate escape", R"({"v":1,"user_id":"u\ud800","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"raw newline in a string", "{\"v\":1,\"user_id\":\"u\n\",\"refresh_token\":\"abcdefghijklmnop\"}", std::nullopt},
      {"top-level number", "1", std::nullopt},
      {"top-level string", R"("abcdefghijklmnop")", std::nullopt},
      {"null", "null", std::nullopt},
      {"empty text", "", std::nullopt},
      {"whitespace only", "  \n", std::nullopt},
      {"truncated", R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop")", std::nullopt},
      {"non-JSON White_Space around", "\xc2\xa0" R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop"})", std::nullopt},
      {"object member that is an object", R"({"v":1,"user_id":{"x":1},"refresh_token":"abcdefghijklmnop"})", std::nullopt},
  };
  for (const auto& c : cases) {
    // Both sides are optionals: two empty ones are equal, and an empty one never equals a record.
    // The name identifies the row, which matters because a printed record shows only the token's
    // length.
    EXPECT_EQ(read_stored_record(c.text), c.expected) << c.name;
  }
}

// Compares whole strings, so a space, a different member order or a number in another notation
// fails the test.
TEST(StoredRecord, StoredFormIsCompactAndInFieldOrder) {
  const SharedRecord r{1, "user_1-A", "abcdefghijklmnop", 1700000000123};
  EXPECT_EQ(shared_record_to_json(r),
            R"({"v":1,"user_id":"user_1-A","refresh_token":"abcdefghijklmnop","updated_at":1700000000123})");
  // A plain record is compared with an optional here, so a refused text fails as well as a changed
  // field.
  EXPECT_EQ(read_stored_record(shared_record_to_json(r)), r);
  // A negative time must be written with its sign, since updated_at covers the whole signed 64-bit
  // range.
  const SharedRecord negative{1, "u", "abcdefghijklmnop", -1};
  EXPECT_EQ(shared_record_to_json(negative), R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":-1})");
}

// Inputs for SharedRecord::create and whether it must give a record. The bad rows spoil one
// argument and keep the other valid, so a refusal can be traced to one rule.
struct CreateCase {
  const char* name;
  std::string user_id;
  std::string token;
  bool valid;
};

// Creation applies the same length and character rules as the reader tests above, but takes the
// two values directly, with no JSON around them.
TEST(StoredRecord, CreateValidatesAndStampsNow) {
  const CreateCase cases[] = {
      {"valid", "user_1-A", kToken, true},
      {"user_id of 65 bytes", std::string(65, 'u'), kToken, false},
      {"empty user_id", "", kToken, false},
      {"user_id with a dot", "a.b", kToken, false},
      {"user_id with non-ASCII", "\xc3\xa9", kToken, false},
      {"token of 15 bytes", "u", "abcdefghijklmno", false},
      {"token of 4097 bytes", "u", std::string(4097, 't'), false},
      {"token with a space", "u", "abcdefgh ijklmnop", false},
      {"token with a quote", "u", "abcdefghijklmnop\"", false},
  };
  for (const auto& c : cases) {
    // Reading the clock before and after the call brackets the stamp without a fake clock. With
    // readings of 1000 and 1002, a stamp from 1000 to 1002 passes; both ends count, because all
    // three readings can fall in the same millisecond.
    const std::int64_t before = now_ms();
    const auto r = SharedRecord::create(c.user_id, c.token);
    const std::int64_t after = now_ms();
    // This stops the whole test on a mismatch. Past it, an empty r means the row expected a
    // refusal, so the field checks are skipped.
    ASSERT_EQ(r.has_value(), c.valid) << c.name;
    if (!r) continue;
    EXPECT_EQ(r->v, 1) << c.name;
    // The accepted values must come back byte for byte, neither trimmed nor rewritten.
    EXPECT_EQ(r->user_id, c.user_id) << c.name;
    EXPECT_EQ(r->refresh_token, c.token) << c.name;
    EXPECT_GE(r->updated_at, before) << c.name;
    EXPECT_LE(r->updated_at, after) << c.name;
  }
}

// Tries each of the 256 byte values alone, so a character wrongly added to or dropped from the
// alphabet is reported by its number.
TEST(StoredRecord, TokenAlphabet) {
  for (int c = 0; c < 256; ++c) {
    // The count-and-character constructor keeps a zero byte as a string of length one; built from
    // a C string, that case would be empty and test nothing.
    const std::string one(1, static_cast<char>(c));
    // The ranges compare the int, which stays between 0 and 255, so bytes above 127 cannot turn
    // negative as a signed char would. The view of the punctuation leaves out the literal's
    // terminator, so NUL is not found there and counts as refused.
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         std::string_view("+-./=_~").find(static_cast<char>(c)) != std::string_view::npos;
    // Only characters are judged here, not length: "a" is far below the 16-byte minimum and must
    // still be reported as having no bad character.
    EXPECT_EQ(token_has_bad_char(one), !allowed) << "byte " << c;
  }
}

}  // namespace
}  // namespace signin
