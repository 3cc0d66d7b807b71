/*
 * Builds command keys: application commands stay bare, others get the plugin prefix and lose a
 * leading `core:`, so `core:window` with `close` ends in `window|close`.
 */
#include "shell/acl/manifest.h"

namespace shell::acl {

std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  constexpr std::string_view kCorePrefix = "core:";
  std::string_view plugin = manifest_key;
  if (plugin.substr(0, kCorePrefix.size()) == kCorePrefix) plugin.remove_prefix(kCorePrefix.size());
  std::string key(kPluginKeyPrefix);
  key += plugin;
  key += '|';
  key += command;
  return key;
}

}  // namespace shell::acl
