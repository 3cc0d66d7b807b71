#pragma once
// One permission of a manifest, and the named sets that group permissions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"

namespace shell::acl {

// Scope values a permission attaches to its commands (what a command may touch); empty lists
// mean the permission carries no scope.
struct Scopes {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Thread-safety: plain values; const access from any thread.
struct Permission {
  std::string identifier;          // equal to its key in the manifest
  std::vector<std::string> allow;  // command names, without the plugin part of the key
  std::vector<std::string> deny;
  std::optional<std::string> description;
  Scopes scope;
  std::optional<std::vector<std::string>> platforms;  // none: every platform
  std::optional<std::uint64_t> version;
};

// A named group of permissions. A member names a permission or set of the same manifest by its
// identifier ("allow-title", "default"), or one of another manifest in full ("core:path:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

// "vexlo_window_ctl" → "vexlo-window-ctl": every '_' written '-', nothing else changed.
std::string hyphenated(std::string_view command);
// "allow-" / "deny-" + the hyphenated command name.
std::string allow_permission_id(std::string_view command);
std::string deny_permission_id(std::string_view command);

// The usual pair for one command: allow-X allows it, deny-X denies it, nothing else attached.
Permission allow_permission(std::string_view command);
Permission deny_permission(std::string_view command);

}  // namespace shell::acl
