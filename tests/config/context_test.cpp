#include "config/build_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "desktop-icons/window_icon.h"

namespace {

shell::ApplicationContext built(shell::Assets assets = {}) {
  auto context = config::build_context(std::move(assets));
  if (!context.ok()) {
    ADD_FAILURE() << context.error().text;
    return shell::ApplicationContext{};
  }
  return std::move(*context);
}

// What pages read through the shell's app commands; the rest of the record follows from these.
TEST(BuiltContext, NameVersionAndIdentifierThatPagesRead) {
  const shell::ApplicationContext context = built();
  EXPECT_EQ(context.package_info.name, "Vexlo-dravik-lab");
  EXPECT_EQ(context.package_info.version.to_string(), "1.0.0");
  EXPECT_EQ(context.config.identifier, "io.vexlo.desktop.dravik-lab");
}

TEST(BuiltContext, PackageInfoAgreesWithTheConfiguration) {
  const shell::ApplicationContext context = built();
  EXPECT_EQ(context.package_info.name, context.config.product_name);
  EXPECT_EQ(context.package_info.version.to_string(), context.config.version);
  std::string package_name = context.config.product_name;
  for (char& c : package_name) c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(context.package_info.package_name, package_name);
  // The development server and a page policy of its own would change what the window loads.
  EXPECT_FALSE(context.config.development_address.has_value());
  EXPECT_FALSE(context.config.csp.has_value());
  EXPECT_FALSE(context.config.prototype_freezing);
}

// The record names files of the source tree, relative to the configuration's folder, and the
// desktop entry is named by the identifier and describes the program as the package does.
TEST(BuiltContext, TheFilesItNamesExist) {
  const shell::ApplicationContext context = built();
  const std::filesystem::path root(VEXLO_SOURCE_DIR);
  const std::filesystem::path config_folder = root / "config";
  EXPECT_TRUE(std::filesystem::is_regular_file(config_folder / context.config.frontend_folder / "index.html"))
      << context.config.frontend_folder;
  ASSERT_FALSE(context.config.bundle_icons.empty());
  for (const std::string& icon : context.config.bundle_icons)
    EXPECT_TRUE(std::filesystem::is_regular_file(config_folder / icon)) << icon;

  std::ifstream entry(root / "desktop-icons" / (context.config.identifier + ".desktop"));
  ASSERT_TRUE(entry) << "no desktop entry named by the identifier";
  std::string line;
  std::optional<std::string> comment;
  while (std::getline(entry, line))
    if (line.rfind("Comment=", 0) == 0) comment = line.substr(8);
  EXPECT_EQ(comment, context.package_info.description);
}

TEST(BuiltContext, IconsAndPattern) {
  const shell::ApplicationContext context = built();
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  EXPECT_EQ(context.default_window_icon->rgba.size(), 4096u);
  EXPECT_EQ(context.default_window_icon->rgba.data(), desktop_icons::window_icon_rgba().data())
      << "the icon is lent, not copied";
  EXPECT_FALSE(context.app_icon.has_value());
  EXPECT_FALSE(context.tray_icon.has_value());
  EXPECT_EQ(context.pattern, shell::Pattern::PlainPage);
}

TEST(BuiltContext, GlobalApiScriptListedOnce) {
  const shell::ApplicationContext context = built();
  ASSERT_EQ(context.global_api_scripts.size(), 1u);
  EXPECT_EQ(context.global_api_scripts[0], shell::global_api_script());
  EXPECT_FALSE(context.global_api_scripts[0].empty());
}

TEST(BuiltContext, AssetsPassThrough) {
  static constexpr std::array<std::uint8_t, 3> kBytes = {1, 2, 3};
  const shell::ApplicationContext context = built(shell::Assets({{"/index.html", kBytes}}));
  ASSERT_EQ(context.assets.table().size(), 1u);
  EXPECT_EQ(context.assets.table().begin()->first, "/index.html");
  EXPECT_EQ(context.assets.table().begin()->second.data(), kBytes.data());
}

TEST(BuiltContext, ManifestsInKeyOrder) {
  const shell::ApplicationContext context = built();
  std::vector<std::string> keys;
  for (const auto& entry : context.authority.manifests()) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window"}));
  EXPECT_EQ(context.authority.manifests().at("__app-acl__").permissions.size(), 40u);
  EXPECT_EQ(context.authority.capability().allowed.size(), 112u);
}

}  // namespace
