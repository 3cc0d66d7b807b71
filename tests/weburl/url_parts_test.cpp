// Tables for the scheme, credentials, port, query, fragment, input clean-up
// and origin.
#include "url_case.h"

namespace weburl_test {
namespace {

using enum Field;
using namespace std::string_view_literals;

const std::vector<UrlCase> kSchemeCases = {
    {"lowercased", "HTTP://example.com/", nullptr, {{protocol, "http:"}, {href, "http://example.com/"}}},
    {"non_special_lowercased", "SC:Foo", nullptr, {{protocol, "sc:"}, {href, "sc:Foo"}}},
    {"plus_dash_dot_allowed", "a+b-c.d:x", nullptr, {{protocol, "a+b-c.d:"}, {pathname, "x"}}},
    {"digit_first_without_base", "1abc:x", nullptr, kFails},
    {"digit_first_is_a_path", "1abc:x", "http://h/d/", {{href, "http://h/d/1abc:x"}}},
    {"invalid_character_is_a_path", "ht%74p://x", "http://h/", {{href, "http://h/ht%74p://x"}}},
    {"no_scheme_without_base", "//example.com", nullptr, kFails},
    {"empty_without_base", "", nullptr, kFails},
    {"special_without_slashes", "http:example.com/a", nullptr, {{href, "http://example.com/a"}}},
    {"special_one_slash", "http:/example.com/", nullptr, {{href, "http://example.com/"}}},
    {"special_backslashes", "https:\\\\example.com\\a", nullptr, {{href, "https://example.com/a"}}},
    {"special_extra_slashes_ignored", "http:///\\//example.com", nullptr, {{href, "http://example.com/"}}},
    {"special_without_host", "http:", nullptr, kFails},
    {"special_slashes_without_host", "http://", nullptr, kFails},
    {"same_special_scheme_as_base_is_relative", "http:foo", "http://h/a/b", {{href, "http://h/a/foo"}}},
    {"other_special_scheme_is_absolute", "https:foo", "http://h/a", {{href, "https://foo/"}}},
    {"same_non_special_scheme_is_absolute", "sc:foo", "sc://h/a", {{href, "sc:foo"}}},
    {"non_special_path_only", "sc:/path", nullptr, {{href, "sc:/path"}, {host, ""}, {pathname, "/path"}}},
    {"non_special_with_host", "sc://host/path", nullptr, {{hostname, "host"}, {pathname, "/path"}}},
    {"non_special_empty", "sc:", nullptr, {{href, "sc:"}, {pathname, ""}}},
    {"file_empty", "file:", nullptr, {{href, "file:///"}}},
    {"javascript", "javascript:alert(1)", nullptr, {{pathname, "alert(1)"}, {origin, "null"}}},
    {"mailto_case_kept", "mailto:User@Example.COM", nullptr, {{href, "mailto:User@Example.COM"}}},
};
WEBURL_TABLE(SchemeTable, kSchemeCases);

const std::vector<UrlCase> kUserinfoCases = {
    {"user_and_password", "http://user:pass@host/", nullptr,
     {{username, "user"}, {password, "pass"}, {href, "http://user:pass@host/"}, {host, "host"}}},
    {"user_only", "http://user@host/", nullptr, {{username, "user"}, {password, ""}}},
    {"password_only", "http://:pass@host/", nullptr, {{username, ""}, {href, "http://:pass@host/"}}},
    {"both_empty_dropped", "http://:@host/", nullptr, {{href, "http://host/"}}},
    {"empty_password_dropped", "http://user:@host/", nullptr, {{href, "http://user@host/"}}},
    {"bare_at_dropped", "http://@host/", nullptr, {{href, "http://host/"}}},
    {"second_at_encoded", "http://a@b@host/", nullptr, {{username, "a%40b"}, {hostname, "host"}}},
    {"second_colon_in_password", "http://a:b:c@host/", nullptr, {{username, "a"}, {password, "b%3Ac"}}},
    {"colon_after_at_in_password", "http://a:b@c:d@host/", nullptr, {{username, "a"}, {password, "b%40c%3Ad"}}},
    {"userinfo_set_encoded", "http://a\"<>`{}^|;=[]b@h/", nullptr,
     {{username, "a%22%3C%3E%60%7B%7D%5E%7C%3B%3D%5B%5Db"}}},
    {"kept_characters", "http://!$&'()*+,-.~_@h/", nullptr, {{username, "!$&'()*+,-.~_"}}},
    {"non_ascii_encoded", "http://\xC3\xBC:\xC3\x9F@h/", nullptr, {{username, "%C3%BC"}, {password, "%C3%9F"}}},
    {"percent_sequences_kept", "http://us%65r:pa%20ss@h/", nullptr, {{username, "us%65r"}, {password, "pa%20ss"}}},
    {"space_encoded", "http://a b:c d@h/", nullptr, {{username, "a%20b"}, {password, "c%20d"}}},
    {"backslash_ends_special_authority", "http://a\\b@c/", nullptr, {{hostname, "a"}, {pathname, "/b@c/"}}},
    {"backslash_encoded_non_special", "sc://a\\b@c/", nullptr, {{username, "a%5Cb"}, {hostname, "c"}}},
    {"slash_ends_authority", "http://a/b@c", nullptr, {{username, ""}, {hostname, "a"}, {pathname, "/b@c"}}},
    {"with_port", "http://a:b@h:8080/", nullptr, {{host, "h:8080"}, {password, "b"}}},
    {"non_special", "sc://u:p@h/", nullptr, {{username, "u"}, {password, "p"}}},
    {"empty_host_after_credentials", "http://user@/", nullptr, kFails},
    {"empty_host_after_bare_at", "http://@/", nullptr, kFails},
    {"non_special_empty_host_after_credentials", "sc://user@/", nullptr, kFails},
    {"file_has_no_credentials", "file://u@h/x", nullptr, kFails},
};
WEBURL_TABLE(UserinfoTable, kUserinfoCases);

const std::vector<UrlCase> kPortCases = {
    {"http_default_dropped", "http://h:80/", nullptr, {{port, ""}, {host, "h"}, {href, "http://h/"}}},
    {"http_other", "http://h:8080/", nullptr, {{port, "8080"}, {host, "h:8080"}}},
    {"https_default_dropped", "https://h:443/", nullptr, {{port, ""}}},
    {"https_port_80_kept", "https://h:80/", nullptr, {{port, "80"}}},
    {"ws_default_dropped", "ws://h:80/", nullptr, {{port, ""}}},
    {"wss_default_dropped", "wss://h:443/", nullptr, {{port, ""}}},
    {"ftp_default_dropped", "ftp://h:21/", nullptr, {{port, ""}}},
    {"leading_zeros_then_default", "http://h:00080/", nullptr, {{port, ""}}},
    {"leading_zeros_stripped", "http://h:000081/", nullptr, {{port, "81"}}},
    {"zero", "http://h:0/", nullptr, {{port, "0"}}},
    {"only_zeros", "http://h:0000/", nullptr, {{port, "0"}}},
    {"largest", "http://h:65535/", nullptr, {{port, "65535"}}},
    {"too_large", "http://h:65536/", nullptr, kFails},
    {"far_too_large", "http://h:99999999999999999999/", nullptr, kFails},
    {"empty_ignored", "http://h:/", nullptr, {{port, ""}, {href, "http://h/"}}},
    {"letter", "http://h:8a/", nullptr, kFails},
    {"negative", "http://h:-1/", nullptr, kFails},
    {"space_before", "http://h: 80/", nullptr, kFails},
    {"space_after", "http://h:80 /x", nullptr, kFails},
    {"hex_not_allowed", "http://h:0x50/", nullptr, kFails},
    {"non_special_kept", "sc://h:80/", nullptr, {{port, "80"}}},
    {"ends_at_query", "http://h:81?x", nullptr, {{href, "http://h:81/?x"}}},
    {"ends_at_fragment", "http://h:81#x", nullptr, {{href, "http://h:81/#x"}}},
    {"ends_at_backslash_when_special", "http://h:81\\x", nullptr, {{href, "http://h:81/x"}}},
    {"backslash_not_a_delimiter_when_not_special", "sc://h:81\\x", nullptr, kFails},
    {"file_has_no_port", "file://h:80/", nullptr, kFails},
};
WEBURL_TABLE(PortTable, kPortCases);

const std::vector<UrlCase> kQueryCases = {
    {"space_encoded", "http://h/?a b", nullptr, {{search, "?a%20b"}}},
    {"quote_encoded_when_special", "http://h/?'", nullptr, {{search, "?%27"}}},
    {"quote_kept_when_not_special", "sc://h/?'", nullptr, {{search, "?'"}}},
    {"query_set_encoded", "http://h/?\"<>", nullptr, {{search, "?%22%3C%3E"}}},
    {"path_only_characters_kept", "http://h/?`{}|^", nullptr, {{search, "?`{}|^"}}},
    {"non_ascii_encoded", "http://h/?\xC3\xA9", nullptr, {{search, "?%C3%A9"}}},
    {"controls_encoded", "http://h/?\x01\x7F"sv, nullptr, {{search, "?%01%7F"}}},
    {"nul_encoded", "http://h/?a\0b"sv, nullptr, {{search, "?a%00b"}}},
    {"percent_sequences_kept", "http://h/?%zz%41", nullptr, {{search, "?%zz%41"}}},
    {"empty_query_in_href_only", "http://h/?", nullptr, {{search, ""}, {href, "http://h/?"}}},
    {"second_question_mark_kept", "http://h/??a", nullptr, {{search, "??a"}}},
    {"ends_at_hash", "http://h/?a#b", nullptr, {{search, "?a"}, {hash, "#b"}}},
    {"dot_segments_not_resolved", "http://h/?a\\b/../c", nullptr, {{search, "?a\\b/../c"}}},
    {"after_host_without_path", "http://h?x", nullptr, {{href, "http://h/?x"}, {pathname, "/"}}},
    {"non_special_without_path", "sc://h?x", nullptr, {{href, "sc://h?x"}, {pathname, ""}}},
};
WEBURL_TABLE(QueryTable, kQueryCases);

const std::vector<UrlCase> kFragmentCases = {
    {"space_encoded", "http://h/#a b", nullptr, {{hash, "#a%20b"}}},
    {"fragment_set_encoded", "http://h/#\"<>`", nullptr, {{hash, "#%22%3C%3E%60"}}},
    {"other_characters_kept", "http://h/#{}|^'#?", nullptr, {{hash, "#{}|^'#?"}}},
    {"non_ascii_encoded", "http://h/#\xC3\xA9", nullptr, {{hash, "#%C3%A9"}}},
    {"nul_encoded", "http://h/#a\0b"sv, nullptr, {{hash, "#a%00b"}}},
    {"empty_fragment_in_href_only", "http://h/#", nullptr, {{hash, ""}, {href, "http://h/#"}}},
    {"double_hash", "http://h/##", nullptr, {{hash, "##"}}},
    {"after_host_without_path", "http://h#x", nullptr, {{href, "http://h/#x"}}},
    {"opaque_path", "sc:x#y z", nullptr, {{hash, "#y%20z"}, {pathname, "x"}}},
    {"same_encoding_when_not_special", "sc://h/#\"'", nullptr, {{hash, "#%22'"}}},
};
WEBURL_TABLE(FragmentTable, kFragmentCases);

const std::vector<UrlCase> kInputCleanupCases = {
    {"spaces_trimmed", "  http://h/  ", nullptr, {{href, "http://h/"}}},
    {"c0_controls_trimmed", "\0\x1F http://h/ \x1F\0"sv, nullptr, {{href, "http://h/"}}},
    {"tabs_and_newlines_removed", "ht\ttp://h\n/a\rb", nullptr, {{href, "http://h/ab"}}},
    {"tab_inside_host_removed", "http://\th.c\nom/", nullptr, {{hostname, "h.com"}}},
    {"tab_inside_port_removed", "http://h:8\t0\n81/", nullptr, {{port, "8081"}}},
    {"trailing_space_of_path_trimmed", "http://h/a b ", nullptr, {{pathname, "/a%20b"}}},
    {"no_break_space_not_trimmed", "\xC2\xA0http://h/", nullptr, kFails},
    {"delete_not_trimmed", "http://h/\x7F", nullptr, {{pathname, "/%7F"}}},
    {"form_feed_trimmed", "sc:a\x0C", nullptr, {{href, "sc:a"}}},
    {"invalid_byte_is_replacement", "http://h/\xFF", nullptr, {{pathname, "/%EF%BF%BD"}}},
    {"encoded_surrogate_is_three_replacements", "http://h/\xED\xA0\x80", nullptr,
     {{pathname, "/%EF%BF%BD%EF%BF%BD%EF%BF%BD"}}},
    {"overlong_is_two_replacements", "http://h/\xC0\xAF", nullptr, {{pathname, "/%EF%BF%BD%EF%BF%BD"}}},
    {"truncated_sequence_is_one_replacement", "http://h/\xE2\x82x", nullptr, {{pathname, "/%EF%BF%BDx"}}},
    {"valid_four_byte_kept", "http://h/\xF0\x9F\x98\x80", nullptr, {{pathname, "/%F0%9F%98%80"}}},
    {"invalid_byte_in_host", "http://\xFF/", nullptr, kFails},
    {"invalid_byte_in_opaque_host", "sc://a\xFF/", nullptr, {{hostname, "a%EF%BF%BD"}}},
};
WEBURL_TABLE(InputCleanupTable, kInputCleanupCases);

const std::vector<UrlCase> kOriginCases = {
    {"http_default_port", "http://h:80/", nullptr, {{origin, "http://h"}}},
    {"https_with_port_no_credentials", "https://u:p@H:8443/x?y#z", nullptr, {{origin, "https://h:8443"}}},
    {"ws", "ws://h/", nullptr, {{origin, "ws://h"}}},
    {"wss_with_port", "wss://h:444/", nullptr, {{origin, "wss://h:444"}}},
    {"ftp", "ftp://h/", nullptr, {{origin, "ftp://h"}}},
    {"ipv6", "http://[::1]:81/", nullptr, {{origin, "http://[::1]:81"}}},
    {"idn", "http://b\xC3\xBC" "cher.de/", nullptr, {{origin, "http://xn--bcher-kva.de"}}},
    {"file_is_opaque", "file:///x", nullptr, {{origin, "null"}}},
    {"non_special_is_opaque", "sc://h/", nullptr, {{origin, "null"}}},
    {"data_is_opaque", "data:text/plain,x", nullptr, {{origin, "null"}}},
    {"blob_of_https", "blob:https://a.com:443/uuid", nullptr, {{origin, "https://a.com"}}},
    {"blob_of_http_with_port", "blob:http://[::1]:81/x", nullptr, {{origin, "http://[::1]:81"}}},
    {"blob_of_ftp_is_opaque", "blob:ftp://h/x", nullptr, {{origin, "null"}}},
    {"blob_of_file_is_opaque", "blob:file:///x", nullptr, {{origin, "null"}}},
    {"blob_of_blob_is_opaque", "blob:blob:https://a/", nullptr, {{origin, "null"}}},
    {"blob_of_garbage_is_opaque", "blob:null/x", nullptr, {{origin, "null"}}},
    {"blob_empty", "blob:", nullptr, {{origin, "null"}}},
};
WEBURL_TABLE(OriginTable, kOriginCases);

}  // namespace
}  // namespace weburl_test
