// Argument readers of page commands, with the shell's own error texts.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "shell/command_call.h"
#include "channel/arg_errors.h"

namespace shell {
namespace detail {

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command)
      .append(" expected a value for key ")
      .append(key)
      .append(" but the IPC call used a bytes payload");
  return out;
}

namespace {

// Shortest text that reads back as the same double, never in exponent form, and always with a
// decimal point: 1.5, 1.0, 0.0000001, 1000...0.0. Pages compare these reasons as text.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // 1e308 in fixed form needs 309 digits, a denormal about 330 after the point.
  char buf[800];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string out(buf, res.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// A string as the reason shows it: quoted, with quote, backslash and control characters escaped.
std::string quoted(const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unit value";
}

std::string invalid_type_reason(const Json& value, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(describe_unexpected(value)).append(", expected ").append(expected);
  return out;
}

}  // namespace detail

namespace {

// IEEE round-to-nearest of a double to float, without the undefined behaviour that a plain cast
// has for values beyond the float range: those round to the largest float or to infinity.
float nearest_float(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and 2^128; a tie rounds to even, which is 2^128: infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  const double mag = std::fabs(d);
  const float sign = d > 0 ? 1.0f : -1.0f;
  if (mag >= kOverflow) return sign * std::numeric_limits<float>::infinity();
  if (mag > kMax) return sign * std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

}  // namespace

Args::Args(std::string command, Json object) : command_(std::move(command)), json_(std::move(object)) {}

Args::Args(std::string command, std::vector<std::uint8_t> bytes)
    : command_(std::move(command)), bytes_(std::move(bytes)), is_bytes_(true) {}

Args::Args(std::string command, Json object, std::shared_ptr<void> body, std::vector<TextInBody> texts)
    : command_(std::move(command)), json_(std::move(object)), body_(std::move(body)), texts_in_body_(std::move(texts)) {}

void Args::copy_texts_into_object() const {
  for (const TextInBody& t : texts_in_body_) json_[t.key] = std::string(t.text);
  texts_in_body_.clear();
}

// The value under `key`, or null when the key is absent (also for arguments that are no object).
const Json* Args::find(std::string_view key) const {
  const Json& object = json();
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Result<std::string_view> Args::required_string_view(std::string_view key) const {
  if (is_bytes_) return Error{detail::bytes_payload_text(command_, key)};
  for (const TextInBody& t : texts_in_body_) {
    if (t.key == key) return t.text;
  }
  const Json* v = find(key);
  if (!v) return Error{detail::missing_key_text(command_, key)};
  if (!v->is_string())
    return Error{detail::invalid_args_text(command_, key, detail::invalid_type_reason(*v, "a string"))};
  return std::string_view(v->get_ref<const std::string&>());
}

Result<std::span<char>> Args::take_string_in_place(std::string_view key) {
  if (is_bytes_) return Error{detail::bytes_payload_text(command_, key)};
  for (auto t = texts_in_body_.begin(); t != texts_in_body_.end(); ++t) {
    if (t->key != key) continue;
    if (copied_.shared) {
      taken_.emplace_back(t->text);
      texts_in_body_.erase(t);
      return std::span<char>(taken_.back().data(), taken_.back().size());
    }
    // The body belongs to these arguments alone, and no other text stands in this one's bytes,
    // so writing them harms no other reader.
    const std::span<char> text(const_cast<char*>(t->text.data()), t->text.size());
    texts_in_body_.erase(t);
    return text;
  }
  const Json* v = find(key);
  if (!v) return Error{detail::missing_key_text(command_, key)};
  if (!v->is_string())
    return Error{detail::invalid_args_text(command_, key, detail::invalid_type_reason(*v, "a string"))};
  // Moved out of the object, so the key is gone here too and the text lives on in these arguments.
  const auto it = json_.find(key);
  taken_.push_back(std::move(it->get_ref<std::string&>()));
  json_.erase(it);
  return std::span<char>(taken_.back().data(), taken_.back().size());
}

Result<std::string> Args::required_string(std::string_view key) const {
  auto text = required_string_view(key);
  if (!text) return text.error();
  return std::string(*text);
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  if (is_bytes_) return Error{detail::bytes_payload_text(command_, key)};
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string())
    return Error{detail::invalid_args_text(command_, key, detail::invalid_type_reason(*v, "a string"))};
  return std::optional<std::string>(v->get<std::string>());
}

Result<std::optional<double>> Args::optional_f64(std::string_view key) const {
  if (is_bytes_) return Error{detail::bytes_payload_text(command_, key)};
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<double>{};
  if (v->is_number_unsigned()) return std::optional<double>(static_cast<double>(v->get<std::uint64_t>()));
  if (v->is_number_integer()) return std::optional<double>(static_cast<double>(v->get<std::int64_t>()));
  if (v->is_number_float()) return std::optional<double>(v->get<double>());
  return Error{detail::invalid_args_text(command_, key, detail::invalid_type_reason(*v, "f64"))};
}

Result<std::optional<float>> Args::optional_f32(std::string_view key) const {
  if (is_bytes_) return Error{detail::bytes_payload_text(command_, key)};
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<float>{};
  if (v->is_number_unsigned()) return std::optional<float>(static_cast<float>(v->get<std::uint64_t>()));
  if (v->is_number_integer()) return std::optional<float>(static_cast<float>(v->get<std::int64_t>()));
  if (v->is_number_float()) return std::optional<float>(nearest_float(v->get<double>()));
  return Error{detail::invalid_args_text(command_, key, detail::invalid_type_reason(*v, "f32"))};
}

Result<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
  if (is_bytes_) return Error{detail::bytes_payload_text(command_, key)};
  const Json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::uint64_t>{};
  if (v->is_number_unsigned()) return std::optional<std::uint64_t>(v->get<std::uint64_t>());
  if (v->is_number_integer()) {
    const auto n = v->get<std::int64_t>();
    if (n >= 0) return std::optional<std::uint64_t>(static_cast<std::uint64_t>(n));
    return Error{detail::invalid_args_text(command_, key,
                                           "invalid value: " + detail::describe_unexpected(*v) + ", expected u64")};
  }
  return Error{detail::invalid_args_text(command_, key, detail::invalid_type_reason(*v, "u64"))};
}

}  // namespace shell
