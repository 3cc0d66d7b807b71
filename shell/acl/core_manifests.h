#pragma once
// The shell's own permission manifests: one per group of core commands, and `core`, whose
// default set gathers the groups' defaults.
#include <span>
#include <string_view>

#include "shell/acl/manifest.h"

namespace shell::acl {

// Wire name of the app command that answers the shell's own version. Pages written against the
// desktop web-view API call it under this name, so it is not ours to choose.
inline constexpr std::string_view kShellVersionCommand = "tauri_version";

// One group of core commands, granted as "plugin:<plugin>|<command>". Every command gets an
// allow- and a deny- permission; the group's default set holds the allow- permissions of
// `defaults`, in that order. `others` exist to be granted explicitly (none of this program's
// grants does): the window setters and the web-view operations that act on windows.
struct CoreGroup {
  std::string_view manifest;  // "core:window"
  std::span<const std::string_view> defaults;
  std::span<const std::string_view> others;
};

// Thread-safety: static data and pure functions; any thread.
std::span<const CoreGroup> core_groups();

// "core" (no permissions, default set = the nine group defaults) and every "core:<group>".
ManifestMap core_manifests();

}  // namespace shell::acl
