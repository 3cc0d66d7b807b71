#pragma once
// A permission manifest: the permissions of one plugin (or of the application's own commands) and
// their named sets.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/acl/permission.h"
#include "shell/json.h"

namespace shell::acl {

// Key of the manifest that holds the application's own commands. Its commands are keyed by their
// plain names; those of any other manifest "X" (or "core:X") as "plugin:X|command".
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
// What every key of a command outside the application's own manifest begins with.
inline constexpr std::string_view kPluginKeyPrefix = "plugin:";

// Thread-safety: plain values; const access from any thread.
struct Manifest {
  std::optional<PermissionSet> default_set;    // referred to as "<manifest>:default"
  std::map<std::string, PermissionSet> sets;   // by identifier, byte order
  std::map<std::string, Permission> permissions;  // by identifier, byte order
  std::optional<Json> global_scope_schema;
};

// Manifests by key, byte order ("__app-acl__" < "core" < "core:app" < ...).
using ManifestMap = std::map<std::string, Manifest>;

// The key under which a command of the manifest `manifest_key` is granted.
std::string command_key(std::string_view manifest_key, std::string_view command);

}  // namespace shell::acl
