#pragma once
// The permission manifest of the program's own page commands.
#include <span>
#include <string_view>

#include "shell/acl/manifest.h"

namespace config {

// The twenty command names the program declares, in byte order. The three qiro_ commands are
// declared and granted but have no handler: a call passes the access check and is then answered
// as an unknown command.
std::span<const std::string_view> program_commands();

// allow-<command> and deny-<command> for each declared command; no default set, no named sets,
// no global scope schema. Stored under shell::acl::kAppManifestKey.
// Thread-safety: pure function, any thread.
shell::acl::Manifest program_manifest();

}  // namespace config
