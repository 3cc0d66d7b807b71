#pragma once
// The decisions of the command channel that need no web view: what a command request names, where it
// comes from, what it carries, and where it goes. The scheme handler (channel.cpp) feeds these with
// what WebKit hands it; tests and the fuzzer feed them directly. Pure functions; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_buffer.h"

#include "shell/acl/authority.h"
#include "shell/command_call.h"
#include "shell/result.h"

namespace shell::detail {

// The refusal text is the access check's own: acl::not_allowed_text.
// "Command {command} not found"
std::string not_found_text(std::string_view command);

// "invalid args for command {command}: {reason}": a body the channel cannot take.
std::string bad_args_text(std::string_view command, std::string_view reason);

// Names of the shell's own commands begin with this; every other name is the program's.
inline constexpr std::string_view kPluginPrefix = acl::kPluginKeyPrefix;

// The calling frame's origin from the request's Origin header. An origin of the app-local scheme
// is local; an http(s) or other tuple origin ("scheme://host[:port]", lower case as browsers send
// it) is remote. None (the call is refused) for an absent header, the opaque origin "null", and
// anything that is not a plain origin: a frame whose origin the engine could not name must not be
// mistaken for its parent.
std::optional<acl::CallOrigin> parse_call_origin(std::optional<std::string_view> origin_header);

// The command name from the request path "/<percent-encoded name>". None when the path has no
// leading slash, a bad escape, an escaped NUL, or is not UTF-8 after decoding.
std::optional<std::string> decode_command_path(std::string_view path);

// The arguments from the request body: raw bytes for application/octet-stream, otherwise a JSON
// object (an empty body or JSON null counts as no arguments). A body that is not JSON, JSON that
// is not an object, or a body beyond the limits of call_body.h is refused with a text for the
// page. `body` keeps kBodyPadding bytes of capacity beyond its size; the arguments keep it while
// long texts of theirs stand in it (the caller may reuse it once it holds the only reference).
Result<Args> parse_call_args(std::string command, std::string_view content_type,
                             const std::shared_ptr<base::ByteBuffer>& body);
// The same for a body in any memory (copied once, with the padding).
Result<Args> parse_call_args(std::string command, std::string_view content_type, std::span<const std::uint8_t> body);

enum class RouteKind {
  Refused,   // the access check (or what it needs) said no; `error` is the answer
  NotFound,  // a "plugin:" name the shell has no command for; `error` is the answer
  Shell,     // one of the shell's own commands
  Program,   // the program's command handler decides; when it answers false: not_found_text
};

struct Route {
  RouteKind kind = RouteKind::Refused;
  std::string error;       // the rejection text for Refused and NotFound
  acl::CallOrigin origin;  // for Shell and Program: the origin the access check granted
};

using AllowsFn = std::function<bool(std::string_view command, std::string_view window_label,
                                    const acl::CallOrigin& origin)>;
using ShellKnowsFn = std::function<bool(std::string_view command)>;

// The fixed order of the channel: the calling window must be known, the origin must be a real
// one, and the access check must grant the call (default deny) before anything looks at the name;
// then "plugin:" names go to the shell's table and every other name to the program.
Route route_call(std::string_view command, std::optional<std::string_view> window_label,
                 std::optional<std::string_view> origin_header, const AllowsFn& allows,
                 const ShellKnowsFn& shell_knows);

}  // namespace shell::detail
