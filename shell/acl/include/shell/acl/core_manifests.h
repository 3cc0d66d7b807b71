#pragma once
// The shell's own permission manifests: one per group of core commands, and `core`, whose
// default set gathers the groups' defaults.
#include <span>
#include <string_view>

#include "shell/acl/manifest.h"

namespace shell::acl {

// The app command that answers the shell's own version.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

// One group of core commands, granted as "plugin:<plugin>|<command>". Every command gets an
// allow- and a deny- permission; the group's default set holds the allow- permissions of
// `defaults`, in that order. A group lists only the commands this shell answers: any other name
// has no permission to grant, so the access check refuses it.
struct CoreGroup {
  std::string_view manifest;  // "core:window"
  std::span<const std::string_view> defaults;
};

// Thread-safety: static data and pure functions; any thread.
std::span<const CoreGroup> core_groups();

// "core" (no permissions, default set = the nine group defaults) and every "core:<group>".
ManifestMap core_manifests();

}  // namespace shell::acl
