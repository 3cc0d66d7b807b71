// Host tables: domains (through domain to ASCII), IPv4, IPv6, opaque hosts.
#include <string>

#include "url_case.h"

namespace weburl_test {
namespace {

using enum Field;
using namespace std::string_view_literals;

const std::string kLongHost = std::string(70, 'a') + ".com";
const std::string kLongHostUrl = "http://" + kLongHost + "/";

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}
// Punycode output longer than twice the UTF-8 input.
const std::string kManyIdnLabelsUrl = "http://" + repeated("\xC3\xA9.", 100) + "com/";
const std::string kManyIdnLabelsHost = repeated("xn--9ca.", 100) + "com";

const std::vector<UrlCase> kDomainCases = {
    {"lowercased", "http://EXAMPLE.Com/", nullptr, {{href, "http://example.com/"}, {hostname, "example.com"}}},
    {"percent_decoded", "http://%41%62.com/", nullptr, {{hostname, "ab.com"}}},
    {"percent_encoded_dot", "http://ex%2Ecom/", nullptr, {{hostname, "ex.com"}}},
    {"unicode_to_punycode", "http://b\xC3\xBC" "cher.de/", nullptr,
     {{href, "http://xn--bcher-kva.de/"}, {origin, "http://xn--bcher-kva.de"}}},
    {"sharp_s_kept_nontransitional", "http://fa\xC3\x9F.de/", nullptr, {{hostname, "xn--fa-hia.de"}}},
    {"capital_sharp_s_maps_to_sharp_s", "http://\xE1\xBA\x9E.de/", nullptr, {{hostname, "xn--zca.de"}}},
    {"final_sigma_kept", "http://\xCF\x82.gr/", nullptr, {{hostname, "xn--3xa.gr"}}},
    {"symbol_allowed", "http://\xE2\x98\x83.com/", nullptr, {{hostname, "xn--n3h.com"}}},
    {"emoji_allowed", "http://\xF0\x9F\x92\xA9.la/", nullptr, {{hostname, "xn--ls8h.la"}}},
    {"fullwidth_mapped", "http://\xEF\xBC\xA5\xEF\xBC\xB8.\xEF\xBD\x83om/", nullptr, {{hostname, "ex.com"}}},
    {"ideographic_full_stop_separates", "http://a\xE3\x80\x82" "b/", nullptr, {{hostname, "a.b"}}},
    {"percent_encoded_utf8", "http://%E2%98%83.com/", nullptr, {{hostname, "xn--n3h.com"}}},
    {"percent_encoded_invalid_utf8", "http://%FF.com/", nullptr, kFails},
    {"soft_hyphen_ignored", "http://a\xC2\xAD" "b/", nullptr, {{hostname, "ab"}}},
    {"only_ignored_code_points", "http://\xC2\xAD/", nullptr, kFails},
    {"replacement_character", "http://\xEF\xBF\xBD/", nullptr, kFails},
    {"leading_combining_mark", "http://\xCC\x80" "a.com/", nullptr, kFails},
    {"zero_width_joiner_without_context", "http://a\xE2\x80\x8D" "b.com/", nullptr, kFails},
    {"bidi_label_starting_with_digit", "http://1\xD7\x90.com/", nullptr, kFails},
    {"bidi_label_valid", "http://\xD7\x90\xD7\x91.com/", nullptr, {{hostname, "xn--4dbc.com"}}},
    {"mapped_to_forbidden_question_mark", "http://a\xEF\xBC\x9F" "b/", nullptr, kFails},
    {"mapped_to_forbidden_at", "http://a\xEF\xBC\xA0" "b/", nullptr, kFails},
    {"mapped_to_text_with_dot_disallowed", "http://a\xE2\x92\x88" "b/", nullptr, kFails},
    {"space_forbidden", "http://a b/", nullptr, kFails},
    {"encoded_space_forbidden", "http://a%20b/", nullptr, kFails},
    {"encoded_percent_forbidden", "http://a%25b/", nullptr, kFails},
    {"encoded_nul_forbidden", "http://a%00b/", nullptr, kFails},
    {"lone_percent_forbidden", "http://a%b/", nullptr, kFails},
    {"caret_forbidden", "http://a^b/", nullptr, kFails},
    {"pipe_forbidden", "http://a|b/", nullptr, kFails},
    {"encoded_pipe_forbidden", "http://a%7Cb/", nullptr, kFails},
    {"less_than_forbidden", "http://a<b/", nullptr, kFails},
    {"delete_forbidden", "http://a\x7F" "b/", nullptr, kFails},
    {"control_forbidden", "http://a\x01" "b/", nullptr, kFails},
    {"brackets_inside_domain", "http://a[b]/", nullptr, kFails},
    {"sub_delims_allowed", "http://a!$&'()*+,;=b/", nullptr, {{hostname, "a!$&'()*+,;=b"}}},
    {"braces_backtick_allowed", "http://a{}`~_b/", nullptr, {{hostname, "a{}`~_b"}}},
    {"hyphens_not_checked", "http://-a-.ab--c.com/", nullptr, {{hostname, "-a-.ab--c.com"}}},
    {"long_label_not_checked", kLongHostUrl, nullptr, {{hostname, kLongHost}}},
    {"long_idn_result", kManyIdnLabelsUrl, nullptr, {{hostname, kManyIdnLabelsHost}}},
    {"empty_labels_kept", "http://a..b/", nullptr, {{hostname, "a..b"}}},
    {"single_dot", "http://./", nullptr, {{hostname, "."}}},
    {"trailing_dot_kept", "http://example.com./", nullptr, {{hostname, "example.com."}}},
    {"valid_ace_label", "http://xn--bcher-kva.de/", nullptr, {{hostname, "xn--bcher-kva.de"}}},
    {"uppercase_ace_label", "http://XN--BCHER-KVA.DE/", nullptr, {{hostname, "xn--bcher-kva.de"}}},
    {"ace_label_emoji", "http://xn--ls8h/", nullptr, {{hostname, "xn--ls8h"}}},
    {"ace_label_bad_punycode", "http://xn--a.com/", nullptr, kFails},
    {"ace_label_empty", "http://xn--/", nullptr, kFails},
    {"ace_label_decoding_to_ascii", "http://xn--abc-/", nullptr, kFails},
    {"ace_label_decoding_to_ace_prefix", "http://xn--xn---3ra/", nullptr, kFails},
    {"ace_prefix_inside_punycode_allowed", "http://xn--xn--a-ls8h/", nullptr, {{hostname, "xn--xn--a-ls8h"}}},
    {"ace_label_with_unicode", "http://xn--\xC3\xBC" ".com/", nullptr, kFails},
    {"localhost_kept_for_http", "http://LocalHost/", nullptr, {{hostname, "localhost"}}},
    {"missing_host", "http://", nullptr, kFails},
    {"missing_host_before_port", "http://:80/", nullptr, kFails},
    {"missing_host_after_credentials", "http://user@/", nullptr, kFails},
};
WEBURL_TABLE(HostDomainTable, kDomainCases);

const std::vector<UrlCase> kIpv4Cases = {
    {"dotted_decimal", "http://127.0.0.1/", nullptr, {{hostname, "127.0.0.1"}}},
    {"hex_part", "http://0x7f.0.0.1/", nullptr, {{hostname, "127.0.0.1"}}},
    {"uppercase_hex_prefix", "http://0X7F.1/", nullptr, {{hostname, "127.0.0.1"}}},
    {"octal_part", "http://0177.0.0.01/", nullptr, {{hostname, "127.0.0.1"}}},
    {"two_parts", "http://127.1/", nullptr, {{hostname, "127.0.0.1"}}},
    {"three_parts", "http://127.0.1/", nullptr, {{hostname, "127.0.0.1"}}},
    {"one_decimal_number", "http://2130706433/", nullptr, {{hostname, "127.0.0.1"}}},
    {"one_hex_number", "http://0x7f000001/", nullptr, {{hostname, "127.0.0.1"}}},
    {"last_part_fills_rest", "http://1.0x100/", nullptr, {{hostname, "1.0.1.0"}}},
    {"largest", "http://4294967295/", nullptr, {{hostname, "255.255.255.255"}}},
    {"too_large_single", "http://4294967296/", nullptr, kFails},
    {"too_large_three_parts", "http://1.2.65536/", nullptr, kFails},
    {"largest_three_parts", "http://1.2.65535/", nullptr, {{hostname, "1.2.255.255"}}},
    {"part_over_255", "http://256.0.0.1/", nullptr, kFails},
    {"last_part_over_255", "http://1.2.3.256/", nullptr, kFails},
    {"huge_number", "http://99999999999999999999999/", nullptr, kFails},
    {"many_leading_zeros", "http://00000000000000000000000000000001/", nullptr, {{hostname, "0.0.0.1"}}},
    {"long_hex_with_zeros", "http://0x000000000000000000000000000000001/", nullptr, {{hostname, "0.0.0.1"}}},
    {"bare_hex_prefix_is_zero", "http://0x/", nullptr, {{hostname, "0.0.0.0"}}},
    {"zero", "http://0/", nullptr, {{hostname, "0.0.0.0"}}},
    {"trailing_dot", "http://1.2.3.4./", nullptr, {{hostname, "1.2.3.4"}}},
    {"two_trailing_dots_is_domain", "http://1.2.3.4../", nullptr, {{hostname, "1.2.3.4.."}}},
    {"five_parts", "http://1.2.3.4.5/", nullptr, kFails},
    {"domain_ending_in_number", "http://foo.1/", nullptr, kFails},
    {"domain_ending_in_hex", "http://foo.0x/", nullptr, kFails},
    {"bad_octal_digit", "http://1.2.3.09/", nullptr, kFails},
    {"bad_hex_digit", "http://0x1g.1/", nullptr, kFails},
    {"number_first_label_is_domain", "http://09.com/", nullptr, {{hostname, "09.com"}}},
    {"letter_suffix_is_domain", "http://1.2.3.4e/", nullptr, {{hostname, "1.2.3.4e"}}},
    {"percent_encoded", "http://%30%78%37%66.1/", nullptr, {{hostname, "127.0.0.1"}}},
    {"fullwidth_digits", "http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.1/", nullptr, {{hostname, "127.0.0.1"}}},
    {"with_port", "http://1.2.3.4:81/", nullptr, {{host, "1.2.3.4:81"}}},
    {"file_host", "file://0x7f.1/x", nullptr, {{href, "file://127.0.0.1/x"}}},
    {"not_parsed_for_opaque_host", "sc://0x7f.1/", nullptr, {{hostname, "0x7f.1"}}},
};
WEBURL_TABLE(HostIpv4Table, kIpv4Cases);

const std::vector<UrlCase> kIpv6Cases = {
    {"loopback", "http://[::1]/", nullptr, {{hostname, "[::1]"}, {href, "http://[::1]/"}}},
    {"full_form_compressed", "http://[0:0:0:0:0:0:0:1]/", nullptr, {{hostname, "[::1]"}}},
    {"all_zero", "http://[::]/", nullptr, {{hostname, "[::]"}}},
    {"lowercased_and_unpadded", "http://[ABCD:0001::EF]/", nullptr, {{hostname, "[abcd:1::ef]"}}},
    {"first_longest_run_compressed", "http://[1:0:0:2::3:0]/", nullptr, {{hostname, "[1::2:0:0:3:0]"}}},
    {"equal_runs_first_wins", "http://[1:0:0:0:1:0:0:0]/", nullptr, {{hostname, "[1::1:0:0:0]"}}},
    {"longer_later_run_wins", "http://[1:0:1:0:0:0:1:1]/", nullptr, {{hostname, "[1:0:1::1:1]"}}},
    {"single_zero_not_compressed", "http://[0:1:0:1:0:1:0:1]/", nullptr, {{hostname, "[0:1:0:1:0:1:0:1]"}}},
    {"trailing_compression", "http://[1:2::]/", nullptr, {{hostname, "[1:2::]"}}},
    {"compression_of_one_piece", "http://[1:2:3:4:5:6:7::]/", nullptr, {{hostname, "[1:2:3:4:5:6:7:0]"}}},
    {"ipv4_tail", "http://[::ffff:192.168.0.1]/", nullptr, {{hostname, "[::ffff:c0a8:1]"}}},
    {"ipv4_tail_after_six_pieces", "http://[1:2:3:4:5:6:1.2.3.4]/", nullptr, {{hostname, "[1:2:3:4:5:6:102:304]"}}},
    {"ipv4_tail_too_late", "http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, kFails},
    {"ipv4_tail_three_parts", "http://[::1.2.3]/", nullptr, kFails},
    {"ipv4_tail_five_parts", "http://[::1.2.3.4.5]/", nullptr, kFails},
    {"ipv4_tail_leading_zero", "http://[::1.2.3.04]/", nullptr, kFails},
    {"ipv4_tail_over_255", "http://[::1.2.3.256]/", nullptr, kFails},
    {"ipv4_tail_hex_not_allowed", "http://[::0x1.2.3.4]/", nullptr, kFails},
    {"two_compressions", "http://[1::2::3]/", nullptr, kFails},
    {"leading_single_colon", "http://[:1]/", nullptr, kFails},
    {"trailing_single_colon", "http://[1:]/", nullptr, kFails},
    {"nine_pieces", "http://[1:2:3:4:5:6:7:8:9]/", nullptr, kFails},
    {"seven_pieces_uncompressed", "http://[1:2:3:4:5:6:7]/", nullptr, kFails},
    {"piece_too_long", "http://[12345::]/", nullptr, kFails},
    {"not_hex", "http://[::g]/", nullptr, kFails},
    {"empty_brackets", "http://[]/", nullptr, kFails},
    {"unclosed", "http://[::1/", nullptr, kFails},
    {"text_after_bracket", "http://[::1]x/", nullptr, kFails},
    {"text_before_bracket", "http://x[::1]/", nullptr, kFails},
    {"percent_not_decoded", "http://[::%31]/", nullptr, kFails},
    {"zone_id_rejected", "http://[fe80::1%25eth0]/", nullptr, kFails},
    {"with_port", "http://[::1]:8080/", nullptr, {{host, "[::1]:8080"}, {hostname, "[::1]"}, {port, "8080"}}},
    {"default_port_dropped", "https://[::1]:443/", nullptr, {{href, "https://[::1]/"}}},
    {"non_special_scheme", "sc://[::1]/", nullptr, {{hostname, "[::1]"}}},
    {"non_special_invalid", "sc://[zz]/", nullptr, kFails},
    {"file_host", "file://[::1]/x", nullptr, {{href, "file://[::1]/x"}}},
};
WEBURL_TABLE(HostIpv6Table, kIpv6Cases);

const std::vector<UrlCase> kOpaqueHostCases = {
    {"case_kept", "sc://Example.COM/", nullptr, {{hostname, "Example.COM"}}},
    {"non_ascii_percent_encoded", "sc://\xC3\xBC/", nullptr, {{hostname, "%C3%BC"}}},
    {"percent_sequences_kept", "sc://a%20b/", nullptr, {{hostname, "a%20b"}}},
    {"lone_percent_kept", "sc://%/", nullptr, {{hostname, "%"}}},
    {"controls_encoded", "sc://a\x01" "b\x7F/", nullptr, {{hostname, "a%01b%7F"}}},
    {"quote_and_braces_kept", "sc://a\"{}`b/", nullptr, {{hostname, "a\"{}`b"}}},
    {"no_idna", "sc://xn--a/", nullptr, {{hostname, "xn--a"}}},
    {"space_forbidden", "sc://a b/", nullptr, kFails},
    {"less_than_forbidden", "sc://a<b/", nullptr, kFails},
    {"caret_forbidden", "sc://a^b/", nullptr, kFails},
    {"pipe_forbidden", "sc://a|b/", nullptr, kFails},
    {"backslash_forbidden", "sc://a\\b/", nullptr, kFails},
    {"empty_host", "sc://", nullptr, {{href, "sc://"}, {host, ""}, {pathname, ""}}},
    {"empty_host_with_path", "sc:///x", nullptr, {{href, "sc:///x"}, {pathname, "/x"}}},
    {"empty_host_before_port", "sc://:1/", nullptr, kFails},
    {"ipv4_text_kept", "sc://127.1/", nullptr, {{hostname, "127.1"}}},
};
WEBURL_TABLE(HostOpaqueTable, kOpaqueHostCases);

}  // namespace
}  // namespace weburl_test
