#pragma once
// Turning permission references into the command keys they allow and deny.
#include <set>
#include <string>
#include <vector>

#include "shell/acl/manifest.h"
#include "shell/result.h"

namespace shell::acl {

// Command keys (see command_key), byte order.
struct ResolvedPermissions {
  std::set<std::string> allowed;
  std::set<std::string> denied;
};

// Each reference is "manifest:identifier" (split at the last ':', so "core:window:default" names
// the set `default` of `core:window`), or a bare identifier of the application's manifest. An
// identifier names a permission, a set, or "default" for the manifest's default set; sets are
// followed through their members. A reference that names nothing, or a set that contains itself,
// fails with a text naming it: a grant table that does not resolve is a build fault, never a
// silently smaller grant.
// Thread-safety: pure function, any thread.
Result<ResolvedPermissions> resolve_permissions(const ManifestMap& manifests,
                                                const std::vector<std::string>& references);

}  // namespace shell::acl
