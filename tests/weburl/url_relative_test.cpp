// Resolution against a base URL.
#include "url_case.h"

namespace weburl_test {
namespace {

using enum Field;

// The path segments are "b", "c" and "d;p", since the semicolon has no special role in splitting.
// A relative name replaces the last segment, so "g" gives "/b/c/g". A lone "?y" keeps the whole
// path and replaces the query, and "#s" keeps both path and query. Changing this string
// invalidates the expected href of every row that uses it.
constexpr const char* kBase = "http://a/b/c/d;p?q";

// Each row gives a name, the input, the base and the expected href or failure. For "../../../g"
// the last segment "d;p" goes first, then "c" and "b"; the third ".." finds nothing left to
// remove, so the result is "/g". Backslashes count as slashes under http but are ordinary path
// text under "sc". "http:g" resolves as a relative name because the base shares its scheme,
// whereas "https:g" starts a new authority. An opaque base accepts a fragment alone, and a base
// that fails to parse fails even an absolute input, because the base is parsed first.
const std::vector<UrlCase> kRelativeCases = {
    {"other_scheme", "g:h", kBase, {{href, "g:h"}}},
    {"name", "g", kBase, {{href, "http://a/b/c/g"}}},
    {"dot_slash_name", "./g", kBase, {{href, "http://a/b/c/g"}}},
    {"name_slash", "g/", kBase, {{href, "http://a/b/c/g/"}}},
    {"root", "/g", kBase, {{href, "http://a/g"}}},
    {"authority", "//g", kBase, {{href, "http://g/"}}},
    {"query", "?y", kBase, {{href, "http://a/b/c/d;p?y"}}},
    {"name_query", "g?y", kBase, {{href, "http://a/b/c/g?y"}}},
    {"fragment", "#s", kBase, {{href, "http://a/b/c/d;p?q#s"}}},
    {"name_fragment", "g#s", kBase, {{href, "http://a/b/c/g#s"}}},
    {"semicolon", ";x", kBase, {{href, "http://a/b/c/;x"}}},
    {"empty", "", kBase, {{href, "http://a/b/c/d;p?q"}}},
    {"empty_drops_base_fragment", "", "http://a/b?q#f", {{href, "http://a/b?q"}}},
    {"dot", ".", kBase, {{href, "http://a/b/c/"}}},
    {"dot_slash", "./", kBase, {{href, "http://a/b/c/"}}},
    {"double_dot", "..", kBase, {{href, "http://a/b/"}}},
    {"double_dot_slash", "../", kBase, {{href, "http://a/b/"}}},
    {"double_dot_name", "../g", kBase, {{href, "http://a/b/g"}}},
    {"two_double_dots", "../..", kBase, {{href, "http://a/"}}},
    {"two_double_dots_name", "../../g", kBase, {{href, "http://a/g"}}},
    {"above_root", "../../../g", kBase, {{href, "http://a/g"}}},
    {"root_dot", "/./g", kBase, {{href, "http://a/g"}}},
    {"root_double_dot", "/../g", kBase, {{href, "http://a/g"}}},
    {"dotted_names", "g.", kBase, {{href, "http://a/b/c/g."}}},
    {"dot_then_double_dot", "./../g", kBase, {{href, "http://a/b/g"}}},
    {"inner_dot", "g/./h", kBase, {{href, "http://a/b/c/g/h"}}},
    {"inner_double_dot", "g/../h", kBase, {{href, "http://a/b/c/h"}}},
    {"params_with_dots", "g;x=1/./y", kBase, {{href, "http://a/b/c/g;x=1/y"}}},
    {"same_scheme_without_slashes", "http:g", kBase, {{href, "http://a/b/c/g"}}},
    {"same_scheme_with_slashes", "http://g", kBase, {{href, "http://g/"}}},
    {"other_special_scheme", "https:g", kBase, {{href, "https://g/"}}},
    {"backslash_root", "\\g", kBase, {{href, "http://a/g"}}},
    {"backslash_authority", "\\\\g", kBase, {{href, "http://g/"}}},
    {"mixed_slashes_authority", "/\\g/h", kBase, {{href, "http://g/h"}}},
    {"three_slashes_authority", "///g", kBase, {{href, "http://g/"}}},
    {"authority_with_credentials", "//user@h2/x", kBase, {{href, "http://user@h2/x"}}},
    {"authority_without_host", "//", kBase, kFails},
    {"keeps_credentials_and_port", "x", "http://u:p@h:81/a", {{href, "http://u:p@h:81/x"}}},
    {"root_keeps_credentials_and_port", "/x", "http://u:p@h:81/a", {{href, "http://u:p@h:81/x"}}},
    {"query_keeps_path", "?x", "http://h/a/b", {{href, "http://h/a/b?x"}}},
    {"non_special_name", "x", "sc://h/a/b", {{href, "sc://h/a/x"}}},
    {"non_special_double_dot", "../x", "sc://h/a/b", {{href, "sc://h/x"}}},
    {"non_special_authority", "//x/y", "sc://h/a", {{href, "sc://x/y"}}},
    {"non_special_empty_authority", "//", "sc://h/a", {{href, "sc://"}}},
    {"non_special_backslash_is_a_name", "\\x", "sc://h/a/b", {{href, "sc://h/a/\\x"}}},
    {"non_special_query", "?q", "sc://h/a", {{href, "sc://h/a?q"}}},
    {"non_special_without_host", "x", "sc:/a/b", {{href, "sc:/a/x"}}},
    {"non_special_root_without_host", "/", "sc:/a", {{href, "sc:/"}}},
    {"opaque_base_name", "x", "sc:opaque", kFails},
    {"opaque_base_query", "?q", "sc:opaque", kFails},
    {"opaque_base_slashes", "//h", "sc:opaque", kFails},
    {"opaque_base_empty_path", "x", "sc:", kFails},
    {"opaque_base_fragment", "#f", "sc:opaque?q#old", {{href, "sc:opaque?q#f"}}},
    {"about_blank_base", "x", "about:blank", kFails},
    {"unparseable_base", "x", "not a url", kFails},
    {"absolute_ignores_base", "https://h/x", "sc:opaque", {{href, "https://h/x"}}},
    {"absolute_with_unparseable_base_fails", "https://h/x", "not a url", kFails},
};
WEBURL_TABLE(RelativeTable, kRelativeCases);

}  // namespace
}  // namespace weburl_test
