#include "config/build_context.h"

#include <string>
#include <utility>

#include "config/program_capability.h"
#include "config/program_manifest.h"
#include "desktop-icons/window_icon.h"
#include "shell/acl/core_manifests.h"

namespace config {
namespace {

constexpr std::string_view kProductName = "Vexlo-dravik-lab";
constexpr std::string_view kVersion = "1.0.0";
constexpr std::string_view kIdentifier = "io.vexlo.desktop.dravik-lab";
constexpr std::string_view kFrontendFolder = "../dist-stub";
constexpr std::string_view kBundleIcons[] = {
    "../desktop-icons/32x32.png", "../desktop-icons/128x128.png", "../desktop-icons/128x128@2x.png",
    "../desktop-icons/icon.png",  "../desktop-icons/icon.ico",
};
constexpr std::string_view kAuthors = "Vexlo";
constexpr std::string_view kDescription = "Vexlo desktop standalone \u2014 dravik-lab";
constexpr std::string_view kPackageName = "vexlo_dravik_lab";
constexpr std::uint32_t kWindowIconSide = 32;

}  // namespace

shell::Result<shell::ApplicationContext> build_context(shell::Assets assets) {
  shell::ApplicationContext context;

  context.config.product_name = std::string(kProductName);
  context.config.version = std::string(kVersion);
  context.config.identifier = std::string(kIdentifier);
  context.config.frontend_folder = std::string(kFrontendFolder);
  for (const std::string_view icon : kBundleIcons) context.config.bundle_icons.emplace_back(icon);

  auto version = shell::SemVer::parse(kVersion);
  if (!version) return shell::Error{"invalid package version \"" + std::string(kVersion) + "\""};
  context.package_info = shell::PackageInfo{std::string(kProductName), std::move(*version), std::string(kAuthors),
                                            std::string(kDescription), std::string(kPackageName)};

  shell::acl::ManifestMap manifests;
  manifests.emplace(std::string(shell::acl::kAppManifestKey), program_manifest());
  for (auto& [key, manifest] : shell::acl::core_manifests()) manifests.emplace(key, std::move(manifest));

  auto capability = build_capability(manifests);
  if (!capability.ok()) return capability.error();

  context.assets = std::move(assets);
  const auto icon = desktop_icons::window_icon_rgba();
  if (icon.size() != std::size_t{kWindowIconSide} * kWindowIconSide * 4) {
    return shell::Error{"default window icon is not " + std::to_string(kWindowIconSide) + "x" +
                        std::to_string(kWindowIconSide) + " RGBA"};
  }
  context.default_window_icon = shell::Icon{icon, kWindowIconSide, kWindowIconSide};
  context.app_icon.reset();
  context.tray_icon.reset();
  context.pattern = shell::Pattern::PlainPage;
  context.authority = shell::acl::Authority(std::move(manifests), std::move(*capability));
  // The global API switch is on: the shell injects the scripts of this list into every page.
  context.global_api_scripts = {std::string(shell::global_api_script())};
  return context;
}

}  // namespace config
