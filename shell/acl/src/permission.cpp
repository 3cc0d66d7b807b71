/*
 * Makes the permissions that allow or deny a single command. Only the identifier is hyphenated;
 * the command list keeps the name as given, since command keys are built from it: `set_title`
 * gives `allow-set-title`, which allows `set_title`.
 */
#include "shell/acl/permission.h"

#include <algorithm>

namespace shell::acl {

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string allow_permission_id(std::string_view command) { return "allow-" + hyphenated(command); }
std::string deny_permission_id(std::string_view command) { return "deny-" + hyphenated(command); }

Permission allow_permission(std::string_view command) {
  Permission permission;
  permission.identifier = allow_permission_id(command);
  permission.allow.emplace_back(command);
  return permission;
}

Permission deny_permission(std::string_view command) {
  Permission permission;
  permission.identifier = deny_permission_id(command);
  permission.deny.emplace_back(command);
  return permission;
}

}  // namespace shell::acl
