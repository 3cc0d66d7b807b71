#include "config/program_capability.h"

#include "build_settings.h"
#include "config/program_manifest.h"
#include "shell/acl/resolved_permissions.h"

namespace config {
namespace {

constexpr std::string_view kWindows[] = {"main", "vexlo-battle-*", "private-*"};

shell::Result<std::vector<shell::acl::ExecutionContext>> contexts_for_one_command() {
  const auto windows = [] {
    std::vector<shell::acl::Glob> globs;
    for (const std::string_view label : kWindows) globs.emplace_back(std::string(label));
    return globs;
  };
  std::vector<shell::acl::ExecutionContext> contexts;
  contexts.push_back(shell::acl::ExecutionContext{std::nullopt, windows(), {}, shell::acl::ExecutionContext::Local{}});
  for (const std::string& source : granted_remote_origins()) {
    auto pattern = weburl::UrlPattern::parse(source);
    if (!pattern.ok()) return pattern.error();
    contexts.push_back(shell::acl::ExecutionContext{
        std::nullopt, windows(), {}, shell::acl::ExecutionContext::Remote{std::move(*pattern), source}});
  }
  return contexts;
}

}  // namespace

std::span<const std::string_view> granted_windows() { return kWindows; }

std::vector<std::string> granted_remote_origins() {
  return {
      "https://" + std::string(build_settings::kPanelHost),
      "https://" + std::string(build_settings::kSecondHost),
      "https://*." + std::string(build_settings::kWebDomain),
  };
}

std::vector<std::string> granted_permissions() {
  std::vector<std::string> permissions = {"core:default"};
  for (const std::string_view command : program_commands()) {
    permissions.push_back(shell::acl::allow_permission_id(command));
  }
  return permissions;
}

shell::Result<shell::acl::ResolvedCapability> build_capability(const shell::acl::ManifestMap& manifests) {
  auto resolved = shell::acl::resolve_permissions(manifests, granted_permissions());
  if (!resolved.ok()) return resolved.error();

  shell::acl::ResolvedCapability capability;
  // The patterns are parsed again for every command so that no entry shares a pattern object.
  for (const std::string& key : resolved->allowed) {
    auto contexts = contexts_for_one_command();
    if (!contexts.ok()) return contexts.error();
    capability.allowed.emplace(key, std::move(*contexts));
  }
  for (const std::string& key : resolved->denied) {
    auto contexts = contexts_for_one_command();
    if (!contexts.ok()) return contexts.error();
    capability.denied.emplace(key, std::move(*contexts));
  }
  return capability;
}

}  // namespace config
