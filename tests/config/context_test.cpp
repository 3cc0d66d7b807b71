#include "config/build_context.h"

#include <gtest/gtest.h>

#include <array>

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

TEST(BuiltContext, ConfigurationRecord) {
  const shell::ApplicationContext context = built();
  EXPECT_EQ(context.config.product_name, "Vexlo-dravik-lab");
  EXPECT_EQ(context.config.version, "1.0.0");
  EXPECT_EQ(context.config.identifier, "io.vexlo.desktop.dravik-lab");
  EXPECT_EQ(context.config.frontend_folder, "../dist-stub");
  EXPECT_EQ(context.config.bundle_icons,
            (std::vector<std::string>{"../desktop-icons/32x32.png", "../desktop-icons/128x128.png",
                                      "../desktop-icons/128x128@2x.png", "../desktop-icons/icon.png",
                                      "../desktop-icons/icon.ico"}));
  EXPECT_FALSE(context.config.csp.has_value());
  EXPECT_FALSE(context.config.development_address.has_value());
  EXPECT_FALSE(context.config.prototype_freezing);
}

TEST(BuiltContext, PackageInfo) {
  const shell::ApplicationContext context = built();
  EXPECT_EQ(context.package_info.name, "Vexlo-dravik-lab");
  EXPECT_EQ(context.package_info.version.major, 1u);
  EXPECT_EQ(context.package_info.version.minor, 0u);
  EXPECT_EQ(context.package_info.version.patch, 0u);
  EXPECT_EQ(context.package_info.version.pre, "");
  EXPECT_EQ(context.package_info.version.build, "");
  EXPECT_EQ(context.package_info.version.to_string(), "1.0.0");
  EXPECT_EQ(context.package_info.authors, "Vexlo");
  EXPECT_EQ(context.package_info.description, "Vexlo desktop standalone \xE2\x80\x94 dravik-lab");
  EXPECT_EQ(context.package_info.package_name, "vexlo_dravik_lab");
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
