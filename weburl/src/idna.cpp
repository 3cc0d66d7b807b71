#include "weburl/idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <memory>

#include "base/utf8.h"

namespace weburl {
namespace {

// ICU implements UTS #46 itself (mapping, normalisation, validity, Bidi and
// ContextJ rules). libidn2 was not used: it adds IDNA2008's stricter code point
// table on top of the UTS #46 mapping (so "☃.com" fails) and cannot switch off
// its hyphen checks.
struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

const UIDNA* processor() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    if (U_FAILURE(status)) idna = nullptr;
    return std::unique_ptr<UIDNA, IdnaCloser>(idna);
  }();
  return instance.get();
}

// ICU always performs the checks that UTS #46 makes optional; these are the
// errors of CheckHyphens and VerifyDnsLength, which the URL Standard turns off.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool has_ace_label(std::string_view domain) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = domain.find('.', start);
    if (starts_with_ace_prefix(domain.substr(start, dot == std::string_view::npos ? dot : dot - start)))
      return true;
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

// The ICU on this platform carries Unicode 15.0's IDNA table. Later versions
// changed the status of these already-assigned code points (15.1: capital
// sharp s maps to U+00DF instead of "ss"; 16.0: Georgian Asomtavruli capitals,
// palochka and a few letterlike symbols are mapped instead of disallowed, some
// default-ignorable fillers are ignored, a few compatibility ideographs map to
// their unified forms). Applying them before ICU gives the current table's
// answer, since every target is valid in both versions.
struct NewerMapping {
  char32_t from;
  char32_t to;  // 0: the code point is ignored (removed)
};

constexpr NewerMapping kNewerMappings[] = {
    {0x04C0, 0x04CF}, {0x115F, 0}, {0x1160, 0}, {0x17B4, 0}, {0x17B5, 0}, {0x180E, 0},
    {0x1E9E, 0x00DF}, {0x2061, 0}, {0x2062, 0}, {0x2063, 0}, {0x206A, 0}, {0x206B, 0},
    {0x206C, 0}, {0x206D, 0}, {0x206E, 0}, {0x206F, 0}, {0x2132, 0x214E}, {0x2183, 0x2184},
    {0x3164, 0}, {0xFFA0, 0}, {0x1D173, 0}, {0x1D174, 0}, {0x1D175, 0}, {0x1D176, 0},
    {0x1D177, 0}, {0x1D178, 0}, {0x1D179, 0}, {0x1D17A, 0}, {0x2F868, 0x36FC},
    {0x2F874, 0x5F53}, {0x2F91F, 0x243AB}, {0x2F95F, 0x7AEE}, {0x2F9BF, 0x45D7},
};

std::optional<char32_t> newer_mapping(char32_t cp) {
  if (cp >= 0x10A0 && cp <= 0x10C5) return cp - 0x10A0 + 0x2D00;
  for (const NewerMapping& m : kNewerMappings) {
    if (m.from == cp) return m.to;
  }
  return std::nullopt;
}

// `domain` is well-formed UTF-8.
std::string with_newer_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  std::size_t i = 0;
  while (i < domain.size()) {
    const auto lead = static_cast<unsigned char>(domain[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < domain.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(domain[i + k]) & 0x3F);
    }
    const std::optional<char32_t> mapped = cp < 0x4C0 ? std::nullopt : newer_mapping(cp);
    if (!mapped) out.append(domain.substr(i, length));
    else if (*mapped != 0) base::append_utf8(out, *mapped);
    i += length;
  }
  return out;
}

std::optional<std::string> run_icu(const UIDNA* idna, std::string_view domain) {
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// UTS #46 (since Unicode 15.1) rejects a label whose Punycode decodes to text
// that itself starts with "xn--"; ICU only reports that as a hyphen error,
// which has to be ignored here. Such a label's Punycode starts with "xn--",
// because the first four decoded letters are basic code points.
bool has_nested_ace_label(const UIDNA* idna, std::string_view ascii) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = ascii.find('.', start);
    const std::string_view label =
        ascii.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.size() > 8 && starts_with_ace_prefix(label) && starts_with_ace_prefix(label.substr(4))) {
      std::string decoded(label.size() * 4 + 16, '\0');
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      UErrorCode status = U_ZERO_ERROR;
      const int32_t length =
          uidna_labelToUnicodeUTF8(idna, label.data(), static_cast<int32_t>(label.size()),
                                   decoded.data(), static_cast<int32_t>(decoded.size()), &info, &status);
      if (U_FAILURE(status)) return true;
      decoded.resize(static_cast<std::size_t>(length));
      if (starts_with_ace_prefix(decoded)) return true;
    }
    if (dot == std::string_view::npos) return false;
    start = dot + 1;
  }
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (base::is_ascii(domain) && !has_ace_label(domain)) {
    // For such input UTS #46 does nothing but lower-case; skip ICU.
    std::string out(domain);
    for (char& c : out) c = ascii_lower(c);
    if (out.empty()) return std::nullopt;
    return out;
  }
  const UIDNA* idna = processor();
  if (idna == nullptr) return std::nullopt;
  std::optional<std::string> ascii = run_icu(idna, with_newer_mappings(domain));
  if (!ascii || ascii->empty() || has_nested_ace_label(idna, *ascii)) return std::nullopt;
  return ascii;
}

}  // namespace weburl
