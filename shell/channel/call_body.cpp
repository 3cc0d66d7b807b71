// Command bodies through simdjson's on-demand parser. The parser finds the structure (and checks
// the UTF-8) in one vectorised pass; the walk below builds the shell's JSON values from it. The
// scalars are read here rather than by simdjson so that they come out exactly as the shell's JSON
// library has always read them (the same integer and float split, the same refusals), and so that
// a lone surrogate escape becomes U+FFFD instead of failing the whole call: a page that cuts a
// text at a UTF-16 boundary sends one.
#include "channel/call_body.h"

#include <locale.h>
#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"

namespace shell::detail {
namespace {

namespace od = simdjson::ondemand;

// Unsure: a number that the parser's own reader refuses but the JSON library reads (an exponent
// of more than 18 digits); the library then decides.
enum class Fail { None, NotJson, TooDeep, TooMany, Unsure };

std::string_view reason(Fail fail) {
  switch (fail) {
    case Fail::TooDeep: return kNestsTooDeeply;
    case Fail::TooMany: return kTooManyValues;
    case Fail::NotJson:
    case Fail::Unsure:
    case Fail::None: break;
  }
  return kNotJson;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The code unit of "XXXX" at `s[at]`, or -1.
long hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int d = base::hex_value(s[at + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool is_special(unsigned char c) { return c < 0x20 || c == '\\'; }

// 16 bytes at a time in the vector registers every x86-64 (and ARM) processor has: the scans of
// multi-MiB texts run at memory speed instead of a byte per cycle.
using Block = unsigned char __attribute__((vector_size(16)));
using Words = std::uint64_t __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Block);

Block load(const char* p) {
  Block b;
  std::memcpy(&b, p, sizeof b);
  return b;
}

bool any(Block mask) {
  Words w;
  std::memcpy(&w, &mask, sizeof w);
  return (w[0] | w[1]) != 0;
}

// How many bytes from `from` on need no unescaping.
std::size_t plain_run(std::string_view s, std::size_t from) {
  std::size_t i = from;
  for (; i + kBlock <= s.size(); i += kBlock) {
    const Block b = load(s.data() + i);
    if (any(reinterpret_cast<Block>((b < 0x20) | (b == '\\')))) break;
  }
  while (i < s.size() && !is_special(static_cast<unsigned char>(s[i]))) ++i;
  return i - from;
}

// The text between a string's quotes (UTF-8 already checked by the parser) into `out`; false
// for a raw control character or a bad escape.
bool unescape(std::string_view raw, std::string& out) {
  std::size_t i = plain_run(raw, 0);
  if (i == raw.size()) {
    out.assign(raw);
    return true;
  }
  out.clear();
  out.reserve(raw.size());
  out.append(raw.substr(0, i));
  while (i < raw.size()) {
    const std::size_t run = plain_run(raw, i);
    out.append(raw.substr(i, run));
    i += run;
    if (i == raw.size()) break;
    if (raw[i] != '\\' || i + 1 >= raw.size()) return false;  // a control character, or a cut escape
    const char e = raw[i + 1];
    i += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        const long unit = hex4(raw, i);
        if (unit < 0) return false;
        i += 4;
        std::uint32_t cp = static_cast<std::uint32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          const long low = raw.substr(i, 2) == "\\u" ? hex4(raw, i + 2) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
            i += 6;
          } else {
            cp = 0xFFFD;  // what follows is read on its own
          }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          cp = 0xFFFD;
        }
        base::append_utf8(out, cp);
        break;
      }
      default: return false;
    }
  }
  return true;
}

// The end of the string whose text starts at `text` (just past its opening quote). The parser has
// already paired every quote of the body, so the closing one is there.
const char* string_end(const char* text) {
  while (*text != '"') text += *text == '\\' ? 2 : 1;
  return text;
}

// A locale-independent strtod: GTK sets the user's locale, whose decimal mark may be a comma.
double c_strtod(const std::string& text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text.c_str(), nullptr, c_locale);
}

bool read_number(std::string_view t, Json& out) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && t[i] == '-') ++i;
  if (i >= n) return false;
  if (t[i] == '0') {
    ++i;
  } else if (is_digit(t[i])) {
    while (i < n && is_digit(t[i])) ++i;
  } else {
    return false;
  }
  bool whole = true;
  if (i < n && t[i] == '.') {
    whole = false;
    if (++i >= n || !is_digit(t[i])) return false;
    while (i < n && is_digit(t[i])) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    whole = false;
    if (++i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= n || !is_digit(t[i])) return false;
    while (i < n && is_digit(t[i])) ++i;
  }
  if (i != n) return false;
  if (whole) {
    // Negative whole numbers are signed, the others unsigned; beyond 64 bits they become doubles.
    if (t.front() == '-') {
      std::int64_t v = 0;
      if (std::from_chars(t.data(), t.data() + n, v).ec == std::errc()) {
        out = v;
        return true;
      }
    } else {
      std::uint64_t v = 0;
      if (std::from_chars(t.data(), t.data() + n, v).ec == std::errc()) {
        out = v;
        return true;
      }
    }
  }
  const double d = c_strtod(std::string(t));
  if (!std::isfinite(d)) return false;  // out of the double range
  out = d;
  return true;
}

// A scalar from its token (trailing blanks removed).
bool read_scalar(std::string_view token, Json& out) {
  if (token.empty()) return false;
  switch (token.front()) {
    case '"': {
      // The parser has paired the quotes: a string's token (blanks removed) ends at its own.
      if (token.size() < 2 || token.back() != '"') return false;
      std::string text;
      if (!unescape(token.substr(1, token.size() - 2), text)) return false;
      out = std::move(text);
      return true;
    }
    case 't':
      if (token != "true") return false;
      out = true;
      return true;
    case 'f':
      if (token != "false") return false;
      out = false;
      return true;
    case 'n':
      if (token != "null") return false;
      out = nullptr;
      return true;
    default: return read_number(token, out);
  }
}

// Moves the walk past a scalar already read from its token. A scalar left unconsumed would be
// skipped by the parser, and its skipping does not check the commas and colons around it.
bool consume(od::value& v, char first) {
  switch (first) {
    case '"': return v.get_raw_json_string().error() == simdjson::SUCCESS;
    case 't':
    case 'f': return v.get_bool().error() == simdjson::SUCCESS;
    case 'n': {
      bool null = false;
      return v.is_null().get(null) == simdjson::SUCCESS && null;
    }
    default: return v.get_double().error() == simdjson::SUCCESS;
  }
}

class Walk {
 public:
  // `plain_body`: the body has no escape and no control character (see BodyScan).
  Walk(std::vector<Args::TextInBody>* texts_in_body, bool plain_body)
      : texts_in_body_(texts_in_body), plain_body_(plain_body) {}

  Fail fail = Fail::None;

  bool value(od::value v, int depth, Json& out) {
    if (++values_ > kMaxCallValues) return stop(Fail::TooMany);
    od::json_type type{};
    if (v.type().get(type) != simdjson::SUCCESS) return stop(Fail::NotJson);
    switch (type) {
      case od::json_type::object: return object(v, depth + 1, out);
      case od::json_type::array: return array(v, depth + 1, out);
      default: break;
    }
    const std::string_view token = trim_end(v.raw_json_token());
    if (!read_scalar(token, out)) return stop(Fail::NotJson);
    return consume(v, token.front()) || stop(out.is_number() ? Fail::Unsure : Fail::NotJson);
  }

 private:
  bool stop(Fail why) {
    fail = why;
    return false;
  }

  enum class InBody { No, Taken, Failed };

  // A long text without escapes is left where it stands; `text` is set when it is taken.
  InBody text_in_body(od::value& v, std::string_view& text) {
    od::json_type type{};
    if (v.type().get(type) != simdjson::SUCCESS || type != od::json_type::string) return InBody::No;
    // Past the value limit the usual walk gives the usual answer.
    if (values_ + 1 > kMaxCallValues) return InBody::No;
    const std::string_view token = trim_end(v.raw_json_token());
    if (token.size() < kTextInBodyMin + 2 || token.back() != '"') return InBody::No;
    const std::string_view inner = token.substr(1, token.size() - 2);
    if (!plain_body_ && plain_run(inner, 0) != inner.size()) return InBody::No;
    if (!consume(v, '"')) {
      stop(Fail::NotJson);
      return InBody::Failed;
    }
    ++values_;
    text = inner;
    return InBody::Taken;
  }

  // A repeated key keeps its last value, wherever either stands.
  void forget_text_in_body(const std::string& key) {
    std::erase_if(*texts_in_body_, [&key](const Args::TextInBody& t) { return t.key == key; });
  }

  bool object(od::value v, int depth, Json& out) {
    if (depth > kMaxCallDepth) return stop(Fail::TooDeep);
    od::object object;
    if (v.get_object().get(object) != simdjson::SUCCESS) return stop(Fail::NotJson);
    out = Json::object();
    // Only the call's own object: its values are the arguments the readers hand out.
    const bool top = texts_in_body_ != nullptr && depth == 1;
    std::string key;
    for (auto member : object) {
      od::field field;
      if (std::move(member).get(field) != simdjson::SUCCESS) return stop(Fail::NotJson);
      const char* text = field.key().raw();
      if (!unescape(std::string_view(text, static_cast<std::size_t>(string_end(text) - text)), key))
        return stop(Fail::NotJson);
      if (top) {
        forget_text_in_body(key);
        od::value item = field.value();
        std::string_view in_body;
        const InBody taken = text_in_body(item, in_body);
        if (taken == InBody::Failed) return false;
        if (taken == InBody::Taken) {
          out.erase(key);
          texts_in_body_->push_back({key, in_body});
          continue;
        }
        Json& slot = out[key];
        slot = Json();
        if (!value(item, depth, slot)) return false;
        continue;
      }
      // A repeated key keeps its last value.
      Json& slot = out[key];
      slot = Json();
      if (!value(field.value(), depth, slot)) return false;
    }
    return true;
  }

  bool array(od::value v, int depth, Json& out) {
    if (depth > kMaxCallDepth) return stop(Fail::TooDeep);
    od::array array;
    if (v.get_array().get(array) != simdjson::SUCCESS) return stop(Fail::NotJson);
    out = Json::array();
    for (auto element : array) {
      od::value item;
      if (std::move(element).get(item) != simdjson::SUCCESS) return stop(Fail::NotJson);
      Json& slot = out.emplace_back();
      if (!value(item, depth, slot)) return false;
    }
    return true;
  }

  std::size_t values_ = 0;
  std::vector<Args::TextInBody>* texts_in_body_;
  bool plain_body_;
};

// What one pass over a body finds before the parser sees it.
struct BodyScan {
  // An upper bound of the values it holds: every value but the first follows an opening bracket
  // or a comma (counted inside strings too, so a text full of commas overcounts).
  std::size_t value_bound = 1;
  // No byte below 0x20 and no backslash anywhere: no NUL to cut at, and no string that needs
  // unescaping or holds a raw control character. What a page's JSON.stringify sends for texts
  // without quotes, backslashes or control characters.
  bool plain = true;
};

// 32 bytes at a time where the processor has AVX2 (on x86-64 the loader picks the version once),
// 16 at a time otherwise: on a multi-MiB body this pass then costs less than the parser's own.
using Wide = unsigned char __attribute__((vector_size(32)));
using WideWords = std::uint64_t __attribute__((vector_size(32)));
constexpr std::size_t kWide = sizeof(Wide);

#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
BodyScan scan_body(std::string_view s) {
  BodyScan scan;
  Wide special{};
  std::size_t i = 0;
  while (i + kWide <= s.size()) {
    // Byte counters, emptied before they can wrap.
    Wide counts{};
    for (int round = 0; round < 255 && i + kWide <= s.size(); ++round, i += kWide) {
      Wide b;
      std::memcpy(&b, s.data() + i, sizeof b);
      counts -= reinterpret_cast<Wide>((b == '[') | (b == '{') | (b == ','));
      special |= reinterpret_cast<Wide>((b < 0x20) | (b == '\\'));
    }
    for (std::size_t k = 0; k < kWide; ++k) scan.value_bound += counts[k];
  }
  WideWords words;
  std::memcpy(&words, &special, sizeof words);
  scan.plain = (words[0] | words[1] | words[2] | words[3]) == 0;
  for (; i < s.size(); ++i) {
    scan.value_bound += static_cast<std::size_t>(s[i] == '[' || s[i] == '{' || s[i] == ',');
    if (is_special(static_cast<unsigned char>(s[i]))) scan.plain = false;
  }
  return scan;
}

// Calls `visit` with every byte outside the body's strings (and their quotes) until it answers
// false. Only for bodies the parser did not take, or took only in part.
template <class Visit>
void outside_strings(std::string_view s, Visit visit) {
  bool in_string = false;
  bool escaped = false;
  for (const char c : s) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (!visit(c)) {
      return;
    }
  }
}

// The same bound with strings skipped, for the rare body whose texts are full of commas.
std::size_t value_bound_outside_strings(std::string_view s) {
  std::size_t n = 1;
  outside_strings(s, [&n](char c) {
    n += static_cast<std::size_t>(c == '[' || c == '{' || c == ',');
    return true;
  });
  return n;
}

// The nesting of a body that failed to parse: a body nested too deeply is reported as that
// whatever else is wrong with it, as it always has been.
bool nests_too_deeply(std::string_view s) {
  int depth = 0;
  outside_strings(s, [&depth](char c) {
    if (c == '[' || c == '{') ++depth;
    else if (c == ']' || c == '}') --depth;
    return depth <= kMaxCallDepth;
  });
  return depth > kMaxCallDepth;
}

std::unique_ptr<od::parser>& thread_parser() {
  thread_local std::unique_ptr<od::parser> parser;
  return parser;
}

Fail parse_into(std::string_view text, const BodyScan& scan, std::size_t capacity, Json& out,
                std::vector<Args::TextInBody>* texts_in_body) {
  // Each empty container overcounts the bound by one, so a bound beyond twice the limit means
  // more values than the limit for sure. Checked before the parser sizes its index to the body.
  // A body nested too deeply has always been refused as that, whatever else it holds.
  if (scan.value_bound > 2 * kMaxCallValues + 1 && value_bound_outside_strings(text) > 2 * kMaxCallValues + 1)
    return nests_too_deeply(text) ? Fail::TooDeep : Fail::TooMany;

  auto& parser = thread_parser();
  if (!parser) parser = std::make_unique<od::parser>();
  od::document doc;
  if (parser->iterate(text.data(), text.size(), capacity).get(doc) != simdjson::SUCCESS) return Fail::NotJson;
  od::json_type type{};
  if (doc.type().get(type) != simdjson::SUCCESS) return Fail::NotJson;
  if (type != od::json_type::object && type != od::json_type::array) {
    // A scalar document: one token running to the end of the body.
    std::string_view token;
    if (doc.raw_json_token().get(token) != simdjson::SUCCESS) return Fail::NotJson;
    if (token.data() + token.size() != text.data() + text.size()) return Fail::NotJson;
    return read_scalar(trim_end(token), out) ? Fail::None : Fail::NotJson;
  }
  od::value root;
  if (doc.get_value().get(root) != simdjson::SUCCESS) return Fail::NotJson;
  Walk walk(texts_in_body, scan.plain);
  if (!walk.value(root, 0, out)) return walk.fail;
  // Anything after the root value.
  if (doc.current_location().error() != simdjson::OUT_OF_BOUNDS) return Fail::NotJson;
  return Fail::None;
}

}  // namespace

Result<Json> parse_json_body(const base::ByteBuffer& padded, std::vector<Args::TextInBody>* texts_in_body) {
  if (texts_in_body != nullptr) texts_in_body->clear();
  if (padded.size() > kMaxCallBody) return Error{std::string(kBodyTooLarge)};
  std::string_view text(reinterpret_cast<const char*>(padded.data()), padded.size());
  std::size_t capacity = padded.capacity();
  // A byte order mark is skipped, as the JSON library always did.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
    capacity -= 3;
  }
  // Texts in a copy made here would not outlive it.
  if (capacity < text.size() + kBodyPadding) return parse_json_body(padded_body({padded.data(), padded.size()}));
  BodyScan scan = scan_body(text);
  // The text ends at a NUL byte, as the JSON library has always read it (inside a string the
  // NUL would be refused, and so is the string cut there). A plain body has none.
  if (!scan.plain) {
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
      text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
      scan = scan_body(text);
    }
  }
  Json out;
  Fail fail = parse_into(text, scan, capacity, out, texts_in_body);
  if (fail == Fail::Unsure) {
    if (texts_in_body != nullptr) texts_in_body->clear();
    out = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    fail = out.is_discarded() ? Fail::NotJson : nests_too_deeply(text) ? Fail::TooDeep : Fail::None;
  }
  if (fail == Fail::NotJson && nests_too_deeply(text)) fail = Fail::TooDeep;
  if (fail != Fail::None) {
    if (texts_in_body != nullptr) texts_in_body->clear();
    return Error{std::string(reason(fail))};
  }
  return out;
}

base::ByteBuffer padded_body(std::span<const std::uint8_t> body) {
  base::ByteBuffer out;
  out.reserve(body.size() + kBodyPadding);
  out.assign(body.data(), body.size());
  return out;
}

void release_parser_memory() { thread_parser().reset(); }

}  // namespace shell::detail
