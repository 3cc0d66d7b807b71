// Fuzz target for what a page controls on the channel: the command path, the Origin header, the
// content type and the body, through the origin parser, the router, the body parser and every
// argument reader, and the resolver. Built for libFuzzer with -DVEXLO_FUZZ=ON (clang); its seed
// corpus also runs in the ordinary test suite (fuzz_corpus_test.cpp).
//
// Input: "<path>\n<origin or '-' for none>\n<content type>\n<body>".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/command_call.h"
#include "channel/command_route.h"
#include "tests/shell/channel/body_reference.h"

namespace {

using namespace shell::detail;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "channel fuzz: invariant broken: %s\n", what);
  std::abort();
}

void expect(bool ok, const char* what) {
  if (!ok) broken(what);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view take_line(std::string_view& in) {
  const auto nl = in.find('\n');
  std::string_view line = in.substr(0, nl);
  in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  return line;
}

// Every reader failure is one of the shell's three texts, about this command and key.
void check_reader_error(const shell::Error& e, const std::string& command, const std::string& key) {
  const std::string& t = e.text;
  const bool missing = t == "command " + command + " missing required key " + key;
  const bool invalid = starts_with(t, "invalid args `" + key + "` for command `" + command + "`: invalid ");
  const bool bytes = t == "command " + command + " expected a value for key " + key +
                              " but the IPC call used a bytes payload";
  expect(missing || invalid || bytes, "reader error text");
}

template <typename R>
void check_optional(const R& r, const shell::Args& args, const std::string& command, const std::string& key) {
  if (!r) {
    check_reader_error(r.error(), command, key);
    return;
  }
  expect(!args.is_bytes(), "a bytes payload never reads");
  if (!r->has_value()) {
    const shell::Json& j = args.json();
    expect(!j.contains(key) || j.at(key).is_null(), "none only for absent or null");
  }
}

void read_everything(const shell::Args& args, const std::string& command, const std::string& key) {
  auto s = args.required_string(key);
  if (!s) check_reader_error(s.error(), command, key);
  else expect(args.json().at(key).is_string(), "required text is a string");
  check_optional(args.optional_string(key), args, command, key);
  check_optional(args.optional_f64(key), args, command, key);
  check_optional(args.optional_f32(key), args, command, key);
  auto u = args.optional_u64(key);
  check_optional(u, args, command, key);
  if (u && u->has_value()) expect(args.json().at(key).is_number_integer(), "u64 only from whole numbers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string_view path = take_line(in);
  const std::string_view origin_line = take_line(in);
  const std::string_view content_type = take_line(in);
  const std::string_view body = in;
  const std::optional<std::string_view> origin =
      origin_line == "-" ? std::nullopt : std::optional<std::string_view>(origin_line);

  auto parsed_origin = parse_call_origin(origin);
  if (parsed_origin && parsed_origin->kind == shell::acl::CallOrigin::Kind::Remote)
    expect(parsed_origin->url == *origin, "a remote origin is carried as it came");

  auto command = decode_command_path(path);
  if (!command) return 0;
  expect(command->find('\0') == std::string::npos, "no NUL in a command name");

  // A deterministic stand-in for the tables: grants what the first byte of the name says.
  bool asked = false;
  AllowsFn allows = [&](std::string_view cmd, std::string_view label, const shell::acl::CallOrigin&) {
    asked = true;
    expect(label == "main", "the label handed to the access check");
    return !cmd.empty() && (static_cast<unsigned char>(cmd[0]) % 2 == 0);
  };
  ShellKnowsFn knows = [](std::string_view cmd) { return cmd.size() % 3 == 0; };
  Route route = route_call(*command, "main", origin, allows, knows);
  switch (route.kind) {
    case RouteKind::Refused:
      expect(route.error == shell::acl::not_allowed_text(*command), "refusal text");
      break;
    case RouteKind::NotFound:
      expect(asked && parsed_origin && starts_with(*command, kPluginPrefix), "not found only after a grant");
      expect(route.error == not_found_text(*command), "not-found text");
      break;
    case RouteKind::Shell:
      expect(asked && parsed_origin && starts_with(*command, kPluginPrefix), "shell route only for plugin names");
      break;
    case RouteKind::Program:
      expect(asked && parsed_origin && !starts_with(*command, kPluginPrefix), "program route only for plain names");
      break;
  }
  if (route_call(*command, std::nullopt, origin, allows, knows).kind != RouteKind::Refused)
    broken("an unknown web view is refused");

  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  auto args = parse_call_args(*command, content_type, bytes);
  // The body reader reads what the JSON library reads, but for its deliberate differences.
  if (!body.empty()) expect(channel_test::body_divergence(body).empty(), "the body reads as the JSON library reads it");
  if (!args) return 0;

  read_everything(*args, *command, "k");
  if (!args->is_bytes()) {
    int n = 0;
    for (auto& [key, value] : args->json().items()) {
      if (++n > 8) break;
      read_everything(*args, *command, key);
    }
  }

  // The resolver answers once with text that is JSON again, whatever the value holds.
  int delivered = 0;
  {
    shell::Resolver resolver(*command, [&](bool ok, std::string text) {
      ++delivered;
      expect(ok, "resolved");
      expect(!shell::Json::parse(text, nullptr, false).is_discarded(), "the answer is JSON");
    });
    if (args->is_bytes()) resolver.resolve(shell::Json(args->bytes().size()));
    else resolver.resolve(args->json());
    resolver.reject("late");
  }
  expect(delivered == 1, "exactly one answer");
  return 0;
}
