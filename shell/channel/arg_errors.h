#pragma once
// The shell's own texts for arguments that cannot be read. Pages and the program's commands match
// these byte for byte, so they are built in one place. Pure functions; any thread.
#include <string>
#include <string_view>

#include "shell/json.h"

namespace shell::detail {

// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_text(std::string_view command, std::string_view key);

// How a JSON value that a reader did not expect is described in a reason:
// null, boolean `true`, integer `5`, floating point `1.5`, string "x", sequence, map.
std::string describe_unexpected(const Json& value);
// "invalid type: {describe_unexpected(value)}, expected {expected}"
std::string invalid_type_reason(const Json& value, std::string_view expected);

}  // namespace shell::detail
