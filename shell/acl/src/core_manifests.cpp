/*
 * Turns the table of core command rows into manifests and finds single rows by command key.
 * Compile-time checks guard the table, because the lookup is a binary search and the `core`
 * manifest refers to each group's default set by name.
 */
#include "shell/acl/core_manifests.h"

#include <algorithm>
#include <string>

#include "shell/acl/core_commands.h"

namespace shell::acl {
namespace {

constexpr bool rows_sorted_and_unique() {
  // Looks for a neighbouring pair that is not strictly ascending, so a repeated row fails as well
  // as a misplaced one.
  return std::adjacent_find(std::begin(kCoreCommands), std::end(kCoreCommands),
                            [](const CoreCommand& a, const CoreCommand& b) { return !(a < b); }) ==
         std::end(kCoreCommands);
}
static_assert(rows_sorted_and_unique(), "core command rows must be sorted by group and command, each once");

// `core:default` must name every group once, and only groups that have rows.
constexpr bool default_order_names_every_group() {
  // This loop catches a group that is missing from the order or listed twice; the next one catches
  // a listed group without rows.
  for (const CoreCommand& row : kCoreCommands)
    if (std::count(std::begin(kCoreDefaultOrder), std::end(kCoreDefaultOrder), row.group) != 1) return false;
  for (const std::string_view group : kCoreDefaultOrder)
    if (std::none_of(std::begin(kCoreCommands), std::end(kCoreCommands),
                     [group](const CoreCommand& row) { return row.group == group; }))
      return false;
  return true;
}
static_assert(default_order_names_every_group(), "kCoreDefaultOrder must list each group of the rows once");

std::string manifest_key(std::string_view group) { return "core:" + std::string(group); }

}  // namespace

const CoreCommand* find_core_command(std::string_view key) {
  if (!key.starts_with(kPluginKeyPrefix)) return nullptr;
  key.remove_prefix(kPluginKeyPrefix.size());
  const std::size_t bar = key.find('|');
  if (bar == std::string_view::npos) return nullptr;
  const CoreCommand wanted{key.substr(0, bar), key.substr(bar + 1), false};
  // The search yields the first row not below the wanted one, which may be a different command or
  // the end, hence the comparison after it.
  const auto* it = std::lower_bound(std::begin(kCoreCommands), std::end(kCoreCommands), wanted);
  return (it != std::end(kCoreCommands) && it->group == wanted.group && it->command == wanted.command) ? it
                                                                                                       : nullptr;
}

ManifestMap core_manifests() {
  ManifestMap manifests;
  Manifest core;
  core.default_set = PermissionSet{"default", "The default set of every core group.", {}};
  // Members are full references such as `core:window:default`, since a bare `default` would be
  // looked up in `core` itself and make the set contain itself.
  for (const std::string_view group : kCoreDefaultOrder)
    core.default_set->permissions.push_back(manifest_key(group) + ":default");
  manifests.emplace("core", std::move(core));

  for (const CoreCommand& row : kCoreCommands) {
    Manifest& manifest = manifests[manifest_key(row.group)];
    // Created at the group's first row even if no row joins it, so `core:default` resolves for a
    // group whose default set stays empty.
    if (!manifest.default_set) manifest.default_set = PermissionSet{"default", "The group's default permissions.", {}};
    Permission allow = allow_permission(row.command);
    Permission deny = deny_permission(row.command);
    // Must precede the move below, which gives the permission away.
    if (row.in_default_set) manifest.default_set->permissions.push_back(allow.identifier);
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  return manifests;
}

}  // namespace shell::acl
