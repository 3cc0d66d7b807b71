// The decisions the built-in tables make for the pages and windows this program has.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "build_settings.h"
#include "config/build_context.h"

namespace {

using shell::acl::CallOrigin;

const shell::acl::Authority& authority() {
  static const shell::ApplicationContext context = [] {
    auto built = config::build_context(shell::Assets{});
    if (!built.ok()) {
      ADD_FAILURE() << built.error().text;
      return shell::ApplicationContext{};
    }
    return std::move(*built);
  }();
  return context.authority;
}

std::string host(std::string_view h) { return std::string(h); }
const std::string kPanel = host(build_settings::kPanelHost);
const std::string kSecond = host(build_settings::kSecondHost);
const std::string kDomain = host(build_settings::kWebDomain);

CallOrigin remote(std::string url) { return CallOrigin{CallOrigin::Kind::Remote, std::move(url)}; }
const CallOrigin kLocal{CallOrigin::Kind::Local, ""};

struct AccessCase {
  std::string name;
  std::string command;
  std::string window;
  CallOrigin origin;
  bool allowed;
  friend void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }
};

class AccessTest : public testing::TestWithParam<AccessCase> {};

TEST_P(AccessTest, Decides) {
  const AccessCase& c = GetParam();
  // The channel passes the window's label for both labels: a window has one web view.
  EXPECT_EQ(authority().allows(c.command, c.window, c.window, c.origin), c.allowed)
      << c.command << " from " << c.origin.url << " in " << c.window;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AccessTest,
    testing::Values(
        AccessCase{"panel_address", "tts_speak", "main", remote(std::string(build_settings::kBuiltinPanelAddress)), true},
        AccessCase{"panel_origin", "vexlo_window_ctl", "main", remote("https://" + kPanel), true},
        AccessCase{"panel_any_path_and_query", "vexlo_signin_state", "main",
                   remote("https://" + kPanel + "/x/y?z=1#f"), true},
        AccessCase{"panel_over_http", "tts_speak", "main", remote("http://" + kPanel), false},
        AccessCase{"panel_on_other_port", "tts_speak", "main", remote("https://" + kPanel + ":8443"), false},
        AccessCase{"second_host", "tts_speak", "main", remote("https://" + kSecond), true},
        AccessCase{"sub_domain", "tts_speak", "main", remote("https://beta." + kDomain), true},
        AccessCase{"sub_sub_domain", "tts_speak", "main", remote("https://a.b." + kDomain), true},
        AccessCase{"bare_domain", "tts_speak", "main", remote("https://" + kDomain), false},
        AccessCase{"lookalike_domain", "tts_speak", "main", remote("https://evil" + kDomain), false},
        AccessCase{"domain_under_foreign_host", "tts_speak", "main", remote("https://" + kDomain + ".evil.test"), false},
        AccessCase{"foreign_origin", "tts_speak", "main", remote("https://evil.test"), false},
        AccessCase{"opaque_origin", "tts_speak", "main", remote("null"), false},
        AccessCase{"local_page", "tts_speak", "main", kLocal, true},
        AccessCase{"local_page_in_default_extra_window", "tts_speak", "vexlo-game", kLocal, false},
        AccessCase{"battle_window", "tts_speak", "vexlo-battle-1", remote("https://" + kPanel), true},
        AccessCase{"battle_window_bare", "tts_speak", "vexlo-battle-", remote("https://" + kPanel), true},
        AccessCase{"private_window", "vexlo_window_ctl", "private-x", remote("https://" + kPanel), true},
        AccessCase{"private_window_bare", "vexlo_window_ctl", "private-", remote("https://" + kPanel), true},
        AccessCase{"capitalised_main", "tts_speak", "Main", remote("https://" + kPanel), false},
        AccessCase{"capitalised_battle", "tts_speak", "Vexlo-battle-1", remote("https://" + kPanel), false},
        AccessCase{"default_extra_window", "tts_speak", "vexlo-game", remote("https://" + kPanel), false},
        AccessCase{"default_extra_window_window_ctl", "vexlo_window_ctl", "vexlo-game", remote("https://" + kPanel),
                   false},
        AccessCase{"unhandled_qiro_command_passes", "qiro_set_options", "main", remote("https://" + kPanel), true},
        AccessCase{"shell_getter", "plugin:window|title", "main", remote("https://" + kPanel), true},
        AccessCase{"shell_version", "plugin:app|shell_version", "main", remote("https://" + kPanel), true},
        AccessCase{"undeclared_command", "vexlo_nope", "main", remote("https://" + kPanel), false},
        AccessCase{"permission_name_is_not_a_command", "allow-tts-speak", "main", remote("https://" + kPanel), false}),
    [](const testing::TestParamInfo<AccessCase>& row) { return row.param.name; });

// Everything the capability lists is callable from the panel in `main`, and nothing from a page
// that is not https on the maker's origins or from a window outside the patterns.
TEST(AccessEveryCommand, PanelGrantedForeignRefused) {
  const auto& allowed = authority().capability().allowed;
  ASSERT_EQ(allowed.size(), 112u);
  for (const auto& entry : allowed) {
    const std::string& command = entry.first;
    SCOPED_TRACE(command);
    EXPECT_TRUE(authority().allows(command, "main", "main", remote(std::string(build_settings::kBuiltinPanelAddress))));
    EXPECT_TRUE(authority().allows(command, "vexlo-battle-1", "vexlo-battle-1", remote("https://" + kPanel)));
    EXPECT_TRUE(authority().allows(command, "private-x", "private-x", kLocal));
    EXPECT_FALSE(authority().allows(command, "main", "main", remote("http://" + kPanel)));
    EXPECT_FALSE(authority().allows(command, "main", "main", remote("https://" + kDomain)));
    EXPECT_FALSE(authority().allows(command, "vexlo-game", "vexlo-game", remote("https://" + kPanel)));
    EXPECT_FALSE(authority().allows(command, "vexlo-game", "vexlo-game", kLocal));
  }
}

// Pages move their window through vexlo_window_ctl; the shell's own window setters stay shut.
TEST(AccessEveryCommand, ShellWindowSettersRefusedEverywhere) {
  const std::vector<CallOrigin> origins = {kLocal, remote("https://" + kPanel), remote("https://" + kSecond),
                                           remote("https://beta." + kDomain)};
  for (const char* command : {"plugin:window|close", "plugin:window|set_size", "plugin:window|set_title",
                              "plugin:window|minimize", "plugin:window|set_focus",
                              "plugin:webview|create_window"}) {
    for (const auto& origin : origins) {
      for (const char* window : {"main", "vexlo-battle-1", "private-x"}) {
        EXPECT_FALSE(authority().allows(command, window, window, origin))
            << command << " from " << origin.url << " in " << window;
      }
    }
  }
}

}  // namespace
