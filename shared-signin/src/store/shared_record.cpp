/*
 * Turns the shared sign-in record into compact JSON and back, and decides which records are
 * usable. Reading has two stages: the JSON library feeds its events to a reader class that checks
 * shape and types, and read_stored_record then applies the version and text rules. A text can
 * therefore parse and still be no record, as one with v = 2 does. Writing checks nothing, so a
 * caller that needs its output to read back starts from create or tests the record first.
 */
#include "store/shared_record.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "store/signout_stamp.h"

namespace signin {
namespace {

using Json = nlohmann::json;

// The ranges are spelled out so that the locale plays no part, as it would with std::isalnum;
// bytes from 0x80 up are never letters here.
bool is_ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Invalid UTF-8 becomes U+FFFD, since dump would throw on it by default.
std::string json_string(std::string_view s) {
  return Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads the record straight from the parser's events, which is what lets it see a member
// given twice (a document type would keep only one of them).
class RecordReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // null, booleans and floats arrive as Kind::Other, which no known field accepts: "updated_at":
  // null or "v": 1.0 fails the parse, while an unknown member may hold either.
  bool null() { return scalar(Value{}); }
  bool boolean(bool) { return scalar(Value{}); }
  bool number_integer(number_integer_t n) { return scalar(Value{Value::Kind::Signed, n, 0, {}}); }
  bool number_unsigned(number_unsigned_t n) { return scalar(Value{Value::Kind::Unsigned, 0, n, {}}); }
  bool number_float(number_float_t, const string_t&) { return scalar(Value{}); }
  bool string(string_t& s) { return scalar(Value{Value::Kind::String, 0, 0, std::move(s)}); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Shape::Object); }
  bool start_array(std::size_t) { return open(Shape::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    if (depth_ != 1) return true;  // inside a value that is being skipped
    // insert copies k, so the move below has to come after it. Names arrive with their escapes
    // decoded, so an escaped spelling clashes with the plain one.
    if (!keys_.insert(k).second) return false;  // a member given twice
    key_ = std::move(k);
    return true;
  }

  // Returning false makes sax_parse report failure instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<SharedRecord> result() const {
    // updated_at has no flag here because it is optional: when left out, it keeps the 0 that
    // record_ starts with.
    if (!done_ || !have_v_ || !have_user_id_ || !have_token_) return std::nullopt;
    if (top_ == Shape::Array && (elements_ < 3 || elements_ > 4)) return std::nullopt;
    return record_;
  }

 private:
  enum class Shape { None, Object, Array };
  enum class Field { V, UserId, RefreshToken, UpdatedAt, Other };
  struct Value {
    enum class Kind { Other, Signed, Unsigned, String };
    Kind kind = Kind::Other;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    std::string text;
  };

  // In an array, elements_ is the index of the value about to be taken: with two taken, the next
  // is the refresh token. In an object the last key seen decides.
  Field current_field() const {
    if (top_ == Shape::Array) {
      switch (elements_) {
        case 0: return Field::V;
        case 1: return Field::UserId;
        case 2: return Field::RefreshToken;
        case 3: return Field::UpdatedAt;
        default: return Field::Other;
      }
    }
    if (key_ == "v") return Field::V;
    if (key_ == "user_id") return Field::UserId;
    if (key_ == "refresh_token") return Field::RefreshToken;
    if (key_ == "updated_at") return Field::UpdatedAt;
    return Field::Other;
  }

  // A value that is a direct member or element of the top-level container.
  bool member(Value value) {
    // The field is fixed before elements_ grows; otherwise the first array element would be taken
    // for user_id.
    const Field field = current_field();
    if (top_ == Shape::Array) {
      if (elements_ >= 4) return false;  // more than four elements
      ++elements_;
    }
    switch (field) {
      case Field::V:
        // The range is tested before the cast, since 257 would otherwise wrap to 1 and pass for
        // the current version.
        if (value.kind == Value::Kind::Unsigned && value.u <= 255) {
          record_.v = static_cast<std::uint8_t>(value.u);
        } else if (value.kind == Value::Kind::Signed && value.s >= 0 && value.s <= 255) {
          record_.v = static_cast<std::uint8_t>(value.s);  // "-0"
        } else {
          return false;
        }
        have_v_ = true;
        return true;
      case Field::UserId:
        if (value.kind != Value::Kind::String) return false;
        record_.user_id = std::move(value.text);
        have_user_id_ = true;
        return true;
      case Field::RefreshToken:
        if (value.kind != Value::Kind::String) return false;
        record_.refresh_token = std::move(value.text);
        have_token_ = true;
        return true;
      case Field::UpdatedAt:
        // Numbers without a minus sign arrive as unsigned. 9223372036854775807 is the largest
        // accepted; one more still fits the unsigned type and is refused rather than turned
        // negative.
        if (value.kind == Value::Kind::Signed) {
          record_.updated_at = value.s;
        } else if (value.kind == Value::Kind::Unsigned &&
                   value.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          record_.updated_at = static_cast<std::int64_t>(value.u);
        } else {
          return false;
        }
        return true;
      case Field::Other:
        return true;
    }
    return false;
  }

  bool scalar(Value value) {
    if (depth_ == 0) return false;  // the top level must be an object or an array
    if (depth_ > 1) return true;    // part of an ignored member
    return member(std::move(value));
  }

  // depth_ counts the open containers, and only at depth 1 are keys and values looked at. For
  // {"x":{"a":[1]}} it climbs to 3 and returns to 0, and the inner "a" is neither stored nor
  // checked for duplicates.
  bool open(Shape shape) {
    if (depth_ == 0) {
      top_ = shape;
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) {
      // A container as a direct member: only an ignored object member may be one.
      if (top_ == Shape::Array || current_field() != Field::Other) return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (depth_ == 0) done_ = true;
    return true;
  }

  Shape top_ = Shape::None;
  int depth_ = 0;
  bool done_ = false;
  std::set<std::string> keys_;
  std::string key_;
  std::size_t elements_ = 0;
  bool have_v_ = false;
  bool have_user_id_ = false;
  bool have_token_ = false;
  SharedRecord record_{0, {}, {}, 0};
};

}  // namespace

bool user_id_is_valid(std::string_view user_id) {
  if (user_id.empty() || user_id.size() > 64) return false;
  for (char ch : user_id) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_ascii_alnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

// An empty text gives false; the length rule belongs to refresh_token_is_valid.
bool token_has_bad_char(std::string_view token) {
  for (char ch : token) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(c)) continue;
    switch (c) {
      case '+': case '-': case '.': case '/': case '=': case '_': case '~': continue;
      default: return true;
    }
  }
  return false;
}

bool refresh_token_is_valid(std::string_view token) {
  // The length tests come first, so at most 4096 bytes are scanned.
  return token.size() >= 16 && token.size() <= 4096 && !token_has_bad_char(token);
}

bool shared_record_is_valid(const SharedRecord& record) {
  return record.v == kSharedRecordVersion && user_id_is_valid(record.user_id) &&
         refresh_token_is_valid(record.refresh_token);
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id, std::string_view refresh_token) {
  if (!user_id_is_valid(user_id) || !refresh_token_is_valid(refresh_token)) return std::nullopt;
  return SharedRecord{kSharedRecordVersion, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string shared_record_to_json(const SharedRecord& record) {
  std::string out = "{\"v\":";
  // to_string takes v as an int, so 1 is written as a digit and not as a raw byte.
  out += std::to_string(record.v);
  out += ",\"user_id\":";
  out += json_string(record.user_id);
  out += ",\"refresh_token\":";
  out += json_string(record.refresh_token);
  out += ",\"updated_at\":";
  out += std::to_string(record.updated_at);
  out += '}';
  return out;
}

std::optional<SharedRecord> parse_shared_record_json(std::string_view text) {
  // The parser would skip a byte-order mark, which JSON itself does not allow.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  RecordReader reader;
  // A handler that returns false stops the parse. By default sax_parse also insists on the end of
  // input after the value, so trailing text fails.
  if (!Json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  return reader.result();
}

std::optional<SharedRecord> read_stored_record(std::string_view text) {
  auto record = parse_shared_record_json(text);
  if (!record || !shared_record_is_valid(*record)) return std::nullopt;
  return record;
}

}  // namespace signin
