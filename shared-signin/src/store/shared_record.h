#pragma once
// The shared sign-in record: the secret of the one credential-store entry that all of the
// maker's desktop programs of a user share. Its stored form and the reader's rules are an
// interface with those programs. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

inline constexpr std::uint8_t kSharedRecordVersion = 1;

struct SharedRecord {
  std::uint8_t v = kSharedRecordVersion;
  std::string user_id;        // 1..64 bytes of [A-Za-z0-9_-]
  std::string refresh_token;  // 16..4096 bytes of [A-Za-z0-9+-./=_~]
  std::int64_t updated_at = 0;  // now_ms() when made; informational, no reader tests it

  // A record with v = 1 stamped now, or nullopt when either text breaks its rule.
  static std::optional<SharedRecord> create(std::string_view user_id, std::string_view refresh_token);

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

bool user_id_is_valid(std::string_view user_id);
// True when the text holds a byte outside the refresh token's alphabet.
bool token_has_bad_char(std::string_view token);
bool refresh_token_is_valid(std::string_view token);
// v is 1 and both texts follow their rules.
bool shared_record_is_valid(const SharedRecord& record);

// Compact JSON, members in the order v, user_id, refresh_token, updated_at.
std::string shared_record_to_json(const SharedRecord& record);

// Reads a stored text: an object (members in any order, unknown ones ignored, none given twice,
// updated_at optional) or an array of three or four elements in field order; White_Space of
// JSON around the value and nothing else after it. v must be a whole number 0..255, updated_at a
// whole number in the signed 64-bit range. nullopt when the text does not parse that way.
std::optional<SharedRecord> parse_shared_record_json(std::string_view text);

// parse_shared_record_json and then shared_record_is_valid: nullopt is "no record".
std::optional<SharedRecord> read_stored_record(std::string_view text);

}  // namespace signin
