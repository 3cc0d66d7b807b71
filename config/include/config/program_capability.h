#pragma once
// The program's one grant of page commands.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/capability.h"
#include "shell/acl/manifest.h"
#include "shell/result.h"

namespace config {

// Window labels that may call: the panel window and the two families of extra windows. An extra
// window with any other label (the default `vexlo-game` among them) may call nothing.
std::span<const std::string_view> granted_windows();

// URL patterns of the remote pages that may call, in grant order: the panel host's https origin,
// the second https host of the maker's domain, and any https sub-domain of the maker's domain.
// Local pages may call too.
std::vector<std::string> granted_remote_origins();

// The permissions granted: the shell's core default set and the allow- permission of each of the
// program's commands.
std::vector<std::string> granted_permissions();

// Resolves the granted permissions against `manifests` and gives every resolved command key its
// own four execution contexts (local, then the remote origins in order), each with its own parsed
// window patterns. Fails with the resolver's or the pattern parser's text.
// Thread-safety: pure function, any thread.
shell::Result<shell::acl::ResolvedCapability> build_capability(const shell::acl::ManifestMap& manifests);

}  // namespace config
