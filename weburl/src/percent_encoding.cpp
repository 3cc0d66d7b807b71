/*
 * Escapes bytes as %XX according to a chosen set, and undoes such escapes. Each set is a 256-entry
 * lookup table built at compile time, mostly by extending a smaller set, so a character added to
 * one table also reaches the tables derived from it. Encoding appends to a caller's string, which
 * lets the URL parser build components piece by piece.
 */
#include "weburl/percent_encoding.h"

#include <array>
#include <cstdint>

#include "base/ascii.h"

namespace weburl {
namespace {

using Table = std::array<bool, 256>;

// The table is taken by value, so the set being extended stays unchanged.
constexpr Table with(Table table, std::string_view extra) {
  for (const char c : extra) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr Table c0_control_table() {
  Table table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = i < 0x20 || i > 0x7E;
  return table;
}

constexpr Table kC0 = c0_control_table();
constexpr Table kFragment = with(kC0, " \"<>`");
constexpr Table kQuery = with(kC0, " \"#<>");
constexpr Table kSpecialQuery = with(kQuery, "'");
// '%' is not in this set, so escapes already present in a path pass through untouched. The
// component set does include it, and there "%41" becomes "%2541".
constexpr Table kPath = with(kQuery, "?^`{}");
constexpr Table kUserinfo = with(kPath, "/:;=@[\\]^|");
constexpr Table kComponent = with(kUserinfo, "$%&+,");
constexpr Table kForm = with(kComponent, "!'()~");

const Table& table_for(EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control: return kC0;
    case EncodeSet::fragment: return kFragment;
    case EncodeSet::query: return kQuery;
    case EncodeSet::special_query: return kSpecialQuery;
    case EncodeSet::path: return kPath;
    case EncodeSet::userinfo: return kUserinfo;
    case EncodeSet::component: return kComponent;
    case EncodeSet::form_urlencoded: return kForm;
  }
  return kC0;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return table_for(set)[byte]; }

void percent_encode_append(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const Table& table = table_for(set);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t plain_end = i;
    while (plain_end < text.size() && !table[static_cast<unsigned char>(text[plain_end])]) ++plain_end;
    // Runs that need no escaping are copied in one append; only the byte that ends a run is
    // escaped.
    out.append(text.data() + i, plain_end - i);
    if (plain_end == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[plain_end]);
    const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(encoded, 3);
    i = plain_end + 1;
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands. Decoding is a single pass, so
    // "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && base::hex_value(text[i + 1]) >= 0 &&
        base::hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(base::hex_value(text[i + 1]) * 16 + base::hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace weburl
