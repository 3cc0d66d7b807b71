/*
 * Tests two text functions against arbitrary input and returns either an empty string or a
 * description of the first property found broken. The record check runs the parser and the
 * stricter reader over the same text, then compares what they accepted with the JSON document
 * itself. The path check normalizes the text, looks at the front of the result, and then scans its
 * percent-encoded form. Neither check keeps state between calls.
 */
#include "fuzz_checks.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "url/next_path.h"
#include "store/shared_record.h"

namespace signin_fuzz {

std::string check_stored_record_text(std::string_view text) {
  const auto parsed = signin::parse_shared_record_json(text);
  const auto record = signin::read_stored_record(text);
  if (record && !parsed) return "a valid record came from text that does not parse";
  // Text that both functions refuse passes; from here on parsed holds a value and can be
  // dereferenced.
  if (!parsed) return {};
  // Whatever the reader accepts is JSON, and an object or an array.
  const auto document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) return "the reader accepted text that is not JSON";
  if (!document.is_object() && !document.is_array()) return "the reader accepted a value that is no object or array";
  // The fields it read are the document's own.
  const bool is_object = document.is_object();
  // The array form has no member names: version at index 0, user at 1, token at 2.
  const auto& user = is_object ? document.at("user_id") : document.at(1);
  const auto& token = is_object ? document.at("refresh_token") : document.at(2);
  if (user != parsed->user_id || token != parsed->refresh_token) return "fields differ from the document's";
  // The stored form of what was read reads back as the same record.
  const auto again = signin::parse_shared_record_json(signin::shared_record_to_json(*parsed));
  // This covers records that parse but are not valid too; validity is asked only of record, below.
  if (!again || !(*again == *parsed)) return "the stored form does not read back";
  if (record && !signin::shared_record_is_valid(*record)) return "an invalid record was accepted";
  return {};
}

std::string check_normalize_next(std::string_view text) {
  const std::string out = signin::normalize_next(text);
  if (out.empty() || out[0] != '/') return "result does not begin with /";
  // Browsers read a backslash as a slash and drop tabs and line breaks, so "/\t/host" would act as
  // "//host".
  if (out.size() > 1 && (out[1] == '/' || out[1] == '\\' || out[1] == '\t' || out[1] == '\n' || out[1] == '\r')) {
    return "result could reach the browser as //host";
  }
  // The one extra byte leaves room for a leading slash.
  if (out.size() > text.size() + 1) return "result is longer than its input";
  const std::string encoded = signin::percent_encode_component(out);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(encoded[i]);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) continue;
    // The bound comes before the digits are read: for "%4", i + 2 is 2, equal to the size, so the
    // escape is refused.
    if (c != '%' || i + 2 >= encoded.size() || !std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
      return "encoded next path holds a character outside the unreserved set";
    }
    i += 2;
  }
  return {};
}

}  // namespace signin_fuzz
