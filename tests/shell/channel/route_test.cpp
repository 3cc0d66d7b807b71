// The channel's decisions without a web view: the calling origin, the command name, the
// arguments and the route, in the fixed order window, origin, access check, then the name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "channel/call_body.h"
#include "channel/command_route.h"

namespace {

using shell::acl::CallOrigin;
using namespace shell::detail;

struct OriginRow {
  const char* name;
  std::optional<std::string_view> header;
  std::optional<CallOrigin::Kind> kind;  // none: refused
  const char* url;
};

const OriginRow kOrigins[] = {
    {"https_origin", "https://panel.vexlo.test", CallOrigin::Kind::Remote, "https://panel.vexlo.test"},
    {"https_with_port", "https://panel.vexlo.test:8443", CallOrigin::Kind::Remote, "https://panel.vexlo.test:8443"},
    {"http_origin", "http://panel.vexlo.test", CallOrigin::Kind::Remote, "http://panel.vexlo.test"},
    {"ipv4", "https://127.0.0.1:9000", CallOrigin::Kind::Remote, "https://127.0.0.1:9000"},
    {"ipv6", "http://[::1]:8080", CallOrigin::Kind::Remote, "http://[::1]:8080"},
    {"app_local", "app://localhost", CallOrigin::Kind::Local, ""},
    {"app_other_host_is_still_the_shells", "app://other", CallOrigin::Kind::Local, ""},
    {"absent", std::nullopt, std::nullopt, ""},
    {"opaque_null", "null", std::nullopt, ""},
    {"empty", "", std::nullopt, ""},
    {"with_path", "https://panel.vexlo.test/app", std::nullopt, ""},
    {"with_userinfo", "https://user@panel.vexlo.test", std::nullopt, ""},
    {"upper_case_host", "https://PANEL.vexlo.test", std::nullopt, ""},
    {"no_host", "https://", std::nullopt, ""},
    {"bad_port", "https://panel.vexlo.test:99999", std::nullopt, ""},
    {"empty_port", "https://panel.vexlo.test:", std::nullopt, ""},
    {"scheme_only", "https:panel.vexlo.test", std::nullopt, ""},
    {"app_scheme_look_alike", "apps://localhost", CallOrigin::Kind::Remote, "apps://localhost"},
    {"space_inside", "https://panel.vexlo.test evil", std::nullopt, ""},
};


void PrintTo(const OriginRow& row, std::ostream* os) { *os << row.name; }

class CallOrigins : public ::testing::TestWithParam<OriginRow> {};

TEST_P(CallOrigins, AreParsedOrRefused) {
  const OriginRow& row = GetParam();
  auto origin = parse_call_origin(row.header);
  ASSERT_EQ(origin.has_value(), row.kind.has_value());
  if (!origin) return;
  EXPECT_EQ(origin->kind, *row.kind);
  EXPECT_EQ(origin->url, row.url);
}

INSTANTIATE_TEST_SUITE_P(Table, CallOrigins, ::testing::ValuesIn(kOrigins),
                         [](const auto& row) { return std::string(row.param.name); });

struct PathRow {
  const char* name;
  const char* path;
  std::optional<std::string> command;
};

const PathRow kPaths[] = {
    {"plain", "/tts_speak", "tts_speak"},
    {"plugin_encoded", "/plugin%3Awindow%7Ctitle", "plugin:window|title"},
    {"lower_case_escapes", "/plugin%3awindow%7ctitle", "plugin:window|title"},
    {"utf8", "/%D8%B3%D9%84%D8%A7%D9%85", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"},
    {"encoded_slash", "/a%2Fb", "a/b"},
    {"empty_name", "/", ""},
    {"no_leading_slash", "tts_speak", std::nullopt},
    {"empty_path", "", std::nullopt},
    {"truncated_escape", "/abc%4", std::nullopt},
    {"truncated_escape_at_end", "/abc%", std::nullopt},
    {"bad_hex", "/abc%zz", std::nullopt},
    {"escaped_nul", "/abc%00def", std::nullopt},
    {"invalid_utf8", "/%FF%FE", std::nullopt},
    {"overlong_utf8", "/%C0%AF", std::nullopt},
};

void PrintTo(const PathRow& row, std::ostream* os) { *os << row.name; }

class CommandPaths : public ::testing::TestWithParam<PathRow> {};

TEST_P(CommandPaths, DecodeToTheName) { EXPECT_EQ(decode_command_path(GetParam().path), GetParam().command); }

INSTANTIATE_TEST_SUITE_P(Table, CommandPaths, ::testing::ValuesIn(kPaths),
                         [](const auto& row) { return std::string(row.param.name); });

struct BodyRow {
  const char* name;
  const char* content_type;
  std::string body;
  const char* expect;  // "bytes:<n>", "json:<dump>" or "error:<text>"
};

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const BodyRow kBodies[] = {
    {"json_object", "application/json", R"({"text":"hi","rate":1.5})", R"(json:{"rate":1.5,"text":"hi"})"},
    {"json_with_charset", "application/json; charset=utf-8", R"({"a":1})", R"(json:{"a":1})"},
    {"no_content_type_reads_json", "", R"({"a":1})", R"(json:{"a":1})"},
    {"empty_body", "application/json", "", "json:{}"},
    {"json_null", "application/json", "null", "json:{}"},
    {"octet_stream", "application/octet-stream", std::string("\x00\x01\x02", 3), "bytes:3"},
    {"octet_stream_case", "Application/Octet-Stream ; x=y", "abc", "bytes:3"},
    {"octet_stream_empty", "application/octet-stream", "", "bytes:0"},
    {"not_json", "application/json", "{", "error:invalid args for command cmd: the body is not valid JSON"},
    {"json_array", "application/json", "[1,2]", "error:invalid args for command cmd: expected a JSON object"},
    {"json_string", "application/json", R"("x")", "error:invalid args for command cmd: expected a JSON object"},
    {"invalid_utf8_string", "application/json", "{\"a\":\"\xff\"}",
     "error:invalid args for command cmd: the body is not valid JSON"},
    {"nesting_at_limit", "application/json", "{\"a\":" + nested(255) + "}", "json:ok"},
    {"nesting_too_deep", "application/json", "{\"a\":" + nested(256) + "}",
     "error:invalid args for command cmd: the JSON nests too deeply"},
    {"brackets_inside_strings_do_not_count", "application/json", "{\"a\":\"" + std::string(1000, '[') + "\"}",
     "json:ok"},
};

void PrintTo(const BodyRow& row, std::ostream* os) { *os << row.name; }

class CallBodies : public ::testing::TestWithParam<BodyRow> {};

TEST_P(CallBodies, BecomeArguments) {
  const BodyRow& row = GetParam();
  std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(row.body.data()), row.body.size());
  auto args = parse_call_args("cmd", row.content_type, body);
  std::string got;
  if (!args) got = "error:" + args.error().text;
  else if (args->is_bytes()) got = "bytes:" + std::to_string(args->bytes().size());
  else got = "json:" + args->json().dump();
  const std::string expect = row.expect;
  if (expect == "json:ok") {
    EXPECT_EQ(got.substr(0, 5), "json:");
  } else {
    EXPECT_EQ(got, expect);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CallBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& row) { return std::string(row.param.name); });

// Long texts of the call's object are handed out from the body itself; what every reader and
// the whole object show must not tell them apart from texts copied out of it.
struct LongTextRow {
  const char* name;
  std::string body;
  std::string data;  // what the reader of "data" gives, or "error:<text>"
};

const std::string kLong(kTextInBodyMin + 5, 'Q');

const LongTextRow kLongTexts[] = {
    {"plain", "{\"data\":\"" + kLong + "\"}", kLong},
    {"with_other_keys", "{\"a\":1,\"data\":\"" + kLong + "\",\"z\":[\"" + kLong + "\"]}", kLong},
    {"escaped_is_copied", "{\"data\":\"\\u0041" + kLong + "\"}", "A" + kLong},
    {"later_number_wins", "{\"data\":\"" + kLong + "\",\"data\":5}",
     "error:invalid args `data` for command `cmd`: invalid type: integer `5`, expected a string"},
    {"later_long_text_wins", "{\"data\":5,\"data\":\"" + kLong + "\"}", kLong},
    {"later_short_text_wins", "{\"data\":\"" + kLong + "\",\"data\":\"x\"}", "x"},
    {"nested_stays_nested", "{\"o\":{\"data\":\"" + kLong + "\"}}", "error:command cmd missing required key data"},
    {"cut_at_a_nul", "{\"data\":\"" + kLong + std::string(1, '\0') + "\"}",
     "error:invalid args for command cmd: the body is not valid JSON"},
    // A raw control character is refused wherever it stands in the text, in the body's last few
    // bytes too; white space or an escape elsewhere leaves the long text where it stands.
    {"raw_tab_inside", "{\"data\":\"" + kLong + "\t" + kLong + "\"}",
     "error:invalid args for command cmd: the body is not valid JSON"},
    {"raw_control_character_near_the_end", "{\"data\":\"" + kLong + "\x01\"}",
     "error:invalid args for command cmd: the body is not valid JSON"},
    {"white_space_around", "{ \"data\" :\n\t\"" + kLong + "\" }\r\n", kLong},
    {"escape_in_another_key", "{\"e\":\"a\\nb\",\"data\":\"" + kLong + "\"}", kLong},
};

class LongTexts : public ::testing::TestWithParam<LongTextRow> {};

TEST_P(LongTexts, ReadAsTextsCopiedOutOfTheBody) {
  const LongTextRow& row = GetParam();
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(row.body.data()), row.body.size());
  auto args = parse_call_args("cmd", "application/json", bytes);
  auto copied = shell::Json::parse(row.body, nullptr, false);
  if (row.data.rfind("error:invalid args for", 0) == 0) {
    ASSERT_FALSE(args);
    EXPECT_EQ("error:" + args.error().text, row.data);
    return;
  }
  ASSERT_TRUE(args) << args.error().text;
  // A copy of the arguments reads the same, also once the original is gone.
  std::optional<shell::Args> original(*args);
  const shell::Args copy = *original;
  original.reset();
  auto view = copy.required_string_view("data");
  EXPECT_EQ(view ? std::string(*view) : "error:" + view.error().text, row.data);
  auto text = copy.required_string("data");
  EXPECT_EQ(text ? *text : "error:" + text.error().text, row.data);
  EXPECT_EQ(copy.json(), copied);
  auto after = copy.required_string_view("data");
  EXPECT_EQ(after ? std::string(*after) : "error:" + after.error().text, row.data);
}

// A text taken to be overwritten where it stands reads the same, then is gone from its
// arguments; a copy of them made before still reads it as it came.
TEST_P(LongTexts, TakenInPlaceOnceAndNeverUnderACopy) {
  const LongTextRow& row = GetParam();
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(row.body.data()), row.body.size());
  for (const bool copy_first : {false, true}) {
    auto args = parse_call_args("cmd", "application/json", bytes);
    if (!args) return;  // the body itself is refused: see above
    std::optional<shell::Args> copy;
    if (copy_first) copy.emplace(*args);
    auto taken = args->take_string_in_place("data");
    EXPECT_EQ(taken ? std::string(taken->begin(), taken->end()) : "error:" + taken.error().text, row.data);
    if (!taken) continue;
    std::fill(taken->begin(), taken->end(), '!');
    auto after = args->required_string_view("data");
    EXPECT_EQ(after ? std::string(*after) : after.error().text, "command cmd missing required key data");
    if (copy) {
      auto kept = copy->required_string_view("data");
      EXPECT_EQ(kept ? std::string(*kept) : "error:" + kept.error().text, row.data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LongTexts, ::testing::ValuesIn(kLongTexts),
                         [](const auto& row) { return std::string(row.param.name); });

// A stand-in for the access tables: a grant list of (command, label, origin) triples.
struct Grant {
  std::string command;
  std::string label;
  std::string origin;  // "local" or a remote origin
};

struct RouteRow {
  const char* name;
  const char* command;
  std::optional<std::string_view> label;
  std::optional<std::string_view> origin;
  RouteKind kind;
  const char* error;
};

const std::vector<Grant> kGrants = {
    {"tts_speak", "main", "https://panel.vexlo.test"},
    {"tts_speak", "main", "local"},
    {"qiro_set_options", "main", "https://panel.vexlo.test"},
    {"plugin:app|name", "main", "https://panel.vexlo.test"},
    {"plugin:app|nonexistent", "main", "https://panel.vexlo.test"},
};

const std::set<std::string, std::less<>> kShellNames = {"plugin:app|name", "plugin:window|close"};

const RouteRow kRoutes[] = {
    {"granted_program_command", "tts_speak", "main", "https://panel.vexlo.test", RouteKind::Program, ""},
    {"granted_from_the_app_scheme", "tts_speak", "main", "app://localhost", RouteKind::Program, ""},
    {"granted_but_unhandled_goes_to_the_program", "qiro_set_options", "main", "https://panel.vexlo.test",
     RouteKind::Program, ""},
    {"granted_shell_command", "plugin:app|name", "main", "https://panel.vexlo.test", RouteKind::Shell, ""},
    {"granted_plugin_name_the_shell_lacks", "plugin:app|nonexistent", "main", "https://panel.vexlo.test",
     RouteKind::NotFound, "Command plugin:app|nonexistent not found"},
    {"shell_command_without_grant", "plugin:window|close", "main", "https://panel.vexlo.test", RouteKind::Refused,
     "Command plugin:window|close not allowed by ACL"},
    {"unknown_web_view", "tts_speak", std::nullopt, "https://panel.vexlo.test", RouteKind::Refused,
     "Command tts_speak not allowed by ACL"},
    {"absent_origin", "tts_speak", "main", std::nullopt, RouteKind::Refused, "Command tts_speak not allowed by ACL"},
    {"opaque_origin", "tts_speak", "main", "null", RouteKind::Refused, "Command tts_speak not allowed by ACL"},
    {"foreign_iframe_origin", "tts_speak", "main", "https://evil.example", RouteKind::Refused,
     "Command tts_speak not allowed by ACL"},
    {"other_window", "tts_speak", "vexlo-game", "https://panel.vexlo.test", RouteKind::Refused,
     "Command tts_speak not allowed by ACL"},
    {"case_differs", "TTS_SPEAK", "main", "https://panel.vexlo.test", RouteKind::Refused,
     "Command TTS_SPEAK not allowed by ACL"},
    {"unknown_name_is_refused_before_not_found", "no_such_command", "main", "https://panel.vexlo.test",
     RouteKind::Refused, "Command no_such_command not allowed by ACL"},
};

void PrintTo(const RouteRow& row, std::ostream* os) { *os << row.name; }

class Routes : public ::testing::TestWithParam<RouteRow> {};

TEST_P(Routes, FollowTheFixedOrder) {
  const RouteRow& row = GetParam();
  std::vector<std::string> asked;
  AllowsFn allows = [&](std::string_view command, std::string_view label, const CallOrigin& origin) {
    asked.emplace_back(command);
    const std::string o = origin.kind == CallOrigin::Kind::Local ? "local" : origin.url;
    for (const Grant& g : kGrants)
      if (g.command == command && g.label == label && g.origin == o) return true;
    return false;
  };
  bool shell_asked = false;
  ShellKnowsFn knows = [&](std::string_view command) {
    shell_asked = true;
    return kShellNames.count(command) > 0;
  };
  Route route = route_call(row.command, row.label, row.origin, allows, knows);
  EXPECT_EQ(route.kind, row.kind);
  EXPECT_EQ(route.error, row.error);
  // The name is looked at only after the access check granted the call.
  if (route.kind == RouteKind::Refused) {
    EXPECT_FALSE(shell_asked);
  }
  // Without a known window or a real origin, the tables are not even consulted.
  if (!row.label || !parse_call_origin(row.origin)) {
    EXPECT_TRUE(asked.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Routes, ::testing::ValuesIn(kRoutes),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Routes, AGrantedCallCarriesTheOriginTheCheckSaw) {
  Route route = route_call(
      "tts_speak", "main", "https://panel.vexlo.test",
      [](std::string_view, std::string_view, const CallOrigin&) { return true; },
      [](std::string_view) { return false; });
  ASSERT_EQ(route.kind, RouteKind::Program);
  EXPECT_EQ(route.origin.kind, CallOrigin::Kind::Remote);
  EXPECT_EQ(route.origin.url, "https://panel.vexlo.test");
}

TEST(Routes, NoAccessCheckMeansDeny) {
  Route route = route_call("tts_speak", "main", "https://panel.vexlo.test", nullptr, nullptr);
  EXPECT_EQ(route.kind, RouteKind::Refused);
}

TEST(Routes, Texts) {
  EXPECT_EQ(shell::acl::not_allowed_text("plugin:window|set_size"), "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(not_found_text("qiro_devtools"), "Command qiro_devtools not found");
}

}  // namespace
