#include "main/main_init_script.h"

#include <gtest/gtest.h>

#include <string>

#include "scripts/injected_script.h"

namespace {

TEST(MainInitScript, TemplateWithEscapedLiteralsAndScriptVerbatim) {
  EXPECT_EQ(vexlo::main_init_script("https://panel.vexlo.test/a\"b\\c", "fa", "/*page*/\n\"x\""),
            "window.__VX_PANEL_URL=\"https://panel.vexlo.test/a\\\"b\\\\c\";\n"
            "window.__VX_BOOT_LANG=\"fa\";\n"
            "/*page*/\n\"x\"");
}

TEST(MainInitScript, EmptyBootLanguageIsAnEmptyLiteral) {
  EXPECT_EQ(vexlo::main_init_script("https://p/", "", ""),
            "window.__VX_PANEL_URL=\"https://p/\";\nwindow.__VX_BOOT_LANG=\"\";\n");
}

TEST(MainInitScript, EndsWithTheProgramsInjectedScript) {
  const std::string script = vexlo::main_init_script("https://p/", "en");
  const std::string_view injected = scripts::injected_script();
  ASSERT_FALSE(injected.empty());
  EXPECT_TRUE(script.ends_with(injected));
  EXPECT_EQ(script.size(), std::string("window.__VX_PANEL_URL=\"https://p/\";\nwindow.__VX_BOOT_LANG=\"en\";\n").size() +
                               injected.size());
}

}  // namespace
