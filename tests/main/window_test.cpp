// The window commands: size bounds, labels, titles and the new window's script as tables, the
// order of window operations against a recording window, and the argument errors of the tasks.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <set>

#include "build_settings.h"
#include "main/command_handler.h"
#include "main/product_texts.h"
#include "main/window_commands.h"
#include "scripts/injected_script.h"
#include "test_support.h"
#include "tests/support/upper.h"

namespace {

using commands_test::Answer;
using test_support::upper;
using Calls = std::vector<std::string>;

template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& param_info) {
  return std::string(param_info.param.name);
}

struct SizeRow {
  const char* name;
  std::optional<double> width, height;
  double ctl_width, ctl_height;  // vexlo_window_ctl "size"
  double new_width, new_height;  // vexlo_open_window
};

class SizeTable : public ::testing::TestWithParam<SizeRow> {};

TEST_P(SizeTable, ClampsForBothCommands) {
  const SizeRow& row = GetParam();
  const shell::LogicalSize ctl = vexlo::clamp_window_size(row.width, row.height, vexlo::kWindowCtlSize);
  EXPECT_EQ(ctl.width, row.ctl_width);
  EXPECT_EQ(ctl.height, row.ctl_height);
  const shell::LogicalSize made = vexlo::clamp_window_size(row.width, row.height, vexlo::kNewWindowSize);
  EXPECT_EQ(made.width, row.new_width);
  EXPECT_EQ(made.height, row.new_height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeTable,
                         ::testing::Values(SizeRow{"absent", std::nullopt, std::nullopt, 1280, 800, 1280, 800},
                                           SizeRow{"small", 100, 100, 320, 240, 480, 360},
                                           SizeRow{"between_the_lower_bounds", 400, 300, 400, 300, 480, 360},
                                           SizeRow{"width_200", 200, std::nullopt, 320, 800, 480, 800},
                                           SizeRow{"large", 10000, 9000, 7680, 4320, 7680, 4320},
                                           SizeRow{"fractional_kept", 1000.5, 700.25, 1000.5, 700.25, 1000.5, 700.25},
                                           SizeRow{"negative", -5, -1e300, 320, 240, 480, 360},
                                           SizeRow{"upper_bounds_exactly", 7680, 4320, 7680, 4320, 7680, 4320}),
                         row_name<SizeRow>);

struct LabelRow {
  const char* name;
  std::optional<std::string> label;
  std::string expected;
};

class LabelTable : public ::testing::TestWithParam<LabelRow> {};

TEST_P(LabelTable, Sanitises) { EXPECT_EQ(vexlo::sanitize_window_label(GetParam().label), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelTable,
    ::testing::Values(LabelRow{"space_and_bang_dropped", "my window!", "mywindow"},
                      LabelRow{"sixty_kept_to_48", std::string(60, 'a'), std::string(48, 'a')},
                      LabelRow{"48_counted_after_dropping", "-" + std::string(20, '.') + std::string(60, 'b'),
                               "-" + std::string(47, 'b')},
                      LabelRow{"only_punctuation", "!?. ,;", "vexlo-game"},
                      LabelRow{"only_spaces", "    ", "vexlo-game"}, LabelRow{"empty", "", "vexlo-game"},
                      LabelRow{"absent", std::nullopt, "vexlo-game"}, LabelRow{"main_kept", "main", "main"},
                      LabelRow{"battle", "vexlo-battle-1", "vexlo-battle-1"},
                      LabelRow{"underscore_kept", "private_x", "private_x"},
                      LabelRow{"non_ascii_dropped", "\u067E\u0646a", "a"}),
    row_name<LabelRow>);

TEST(DefaultWindowTitle, IsThePagesTitleOrTheBuiltInOne) {
  EXPECT_EQ(vexlo::default_window_title(std::string("Battle")), "Battle");
  EXPECT_EQ(vexlo::default_window_title(std::string()), "");
  const std::string fallback = vexlo::default_window_title(std::nullopt);
  EXPECT_EQ(fallback, vexlo::kDefaultWindowTitle);
  EXPECT_EQ(fallback.size(), 10u);
}

TEST(NewWindowScript, SetsThePanelAddressThenRunsTheInjectedScript) {
  const std::string href = "https://panel.vexlo.test/app/dravik-lab?standalone=1&sv=1.0.0.2";
  const std::string script = vexlo::new_window_script(href);
  const std::string prefix = "window.__VX_PANEL_URL=\"" + href + "\";\n";
  ASSERT_EQ(script.substr(0, prefix.size()), prefix);
  EXPECT_EQ(script.substr(prefix.size()), scripts::injected_script());
}

TEST(NewWindowScript, KeepsAnAddressThatNeedsEscapingData) {
  const std::string script = vexlo::new_window_script("a\"b\\c\n");
  EXPECT_EQ(script.substr(0, 33), "window.__VX_PANEL_URL=\"a\\\"b\\\\c\\n\"");
}

struct OpRow {
  const char* name;
  const char* op;
  std::optional<vexlo::WindowOp> parsed;
};

class OpNameTable : public ::testing::TestWithParam<OpRow> {};

TEST_P(OpNameTable, MatchesExactly) { EXPECT_EQ(vexlo::parse_window_op(GetParam().op), GetParam().parsed); }

using Op = vexlo::WindowOp;
INSTANTIATE_TEST_SUITE_P(Ops, OpNameTable,
                         ::testing::Values(OpRow{"size", "size", Op::Size}, OpRow{"close", "close", Op::Close},
                                           OpRow{"front", "front", Op::Front}, OpRow{"framed", "framed", Op::Framed},
                                           OpRow{"frameless", "frameless", Op::Frameless},
                                           OpRow{"maximize", "maximize", Op::Maximize},
                                           OpRow{"fullscreen", "fullscreen", Op::Fullscreen},
                                           OpRow{"upper_case", "SIZE", std::nullopt},
                                           OpRow{"capitalised", "Close", std::nullopt},
                                           OpRow{"empty", "", std::nullopt},
                                           OpRow{"trailing_space", "size ", std::nullopt}),
                         row_name<OpRow>);

// A window that records its operations; the named ones fail.
struct FakeWindow {
  std::string label;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<std::set<std::string>> failing = std::make_shared<std::set<std::string>>();

  shell::Result<void> record(const std::string& call, const std::string& op) const {
    calls->push_back(call);
    if (failing->count(op) != 0) return shell::Error{op + " failed"};
    return {};
  }
  shell::Result<void> show() const { return record("show", "show"); }
  shell::Result<void> set_focus() const { return record("focus", "focus"); }
  shell::Result<void> close() const { return record("close", "close"); }
  shell::Result<void> set_size(shell::LogicalSize s) const {
    return record("size " + std::to_string(static_cast<int>(s.width)) + "x" + std::to_string(static_cast<int>(s.height)),
                  "size");
  }
  shell::Result<void> unmaximize() const { return record("unmaximize", "unmaximize"); }
  shell::Result<void> maximize() const { return record("maximize", "maximize"); }
  shell::Result<void> set_fullscreen(bool on) const {
    return record(on ? "fullscreen on" : "fullscreen off", "fullscreen");
  }
  shell::Result<void> set_decorations(bool on) const {
    return record(on ? "decorations on" : "decorations off", "decorations");
  }
  shell::Result<void> center() const { return record("center", "center"); }
};

struct ApplyRow {
  const char* name;
  Op op;
  std::optional<double> width, height;
  std::set<std::string> failing;
  Calls calls;
  std::optional<std::string> error;
};

class ApplyTable : public ::testing::TestWithParam<ApplyRow> {};

TEST_P(ApplyTable, RunsTheOperationsInOrder) {
  const ApplyRow& row = GetParam();
  FakeWindow window;
  *window.failing = row.failing;
  const shell::Result<void> done = vexlo::apply_window_op(window, row.op, row.width, row.height);
  EXPECT_EQ(*window.calls, row.calls);
  if (row.error) {
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text, *row.error);
  } else {
    EXPECT_TRUE(done);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ops, ApplyTable,
    ::testing::Values(
        ApplyRow{"size_default", Op::Size, std::nullopt, std::nullopt, {},
                 {"fullscreen off", "unmaximize", "size 1280x800", "center"}, std::nullopt},
        ApplyRow{"size_clamped", Op::Size, 100, 9000, {},
                 {"fullscreen off", "unmaximize", "size 320x4320", "center"}, std::nullopt},
        ApplyRow{"size_ignores_failing_preparation_and_centring", Op::Size, 800, 600,
                 {"fullscreen", "unmaximize", "center"},
                 {"fullscreen off", "unmaximize", "size 800x600", "center"}, std::nullopt},
        ApplyRow{"size_failure_answers_and_skips_centring", Op::Size, 800, 600, {"size"},
                 {"fullscreen off", "unmaximize", "size 800x600"}, "size failed"},
        ApplyRow{"close", Op::Close, std::nullopt, std::nullopt, {}, {"close"}, std::nullopt},
        ApplyRow{"close_failure", Op::Close, std::nullopt, std::nullopt, {"close"}, {"close"}, "close failed"},
        ApplyRow{"front_shows_then_focuses", Op::Front, std::nullopt, std::nullopt, {}, {"show", "focus"},
                 std::nullopt},
        ApplyRow{"front_ignores_a_failing_show", Op::Front, std::nullopt, std::nullopt, {"show"}, {"show", "focus"},
                 std::nullopt},
        ApplyRow{"front_answers_a_failing_focus", Op::Front, std::nullopt, std::nullopt, {"focus"},
                 {"show", "focus"}, "focus failed"},
        ApplyRow{"framed", Op::Framed, std::nullopt, std::nullopt, {}, {"decorations on"}, std::nullopt},
        ApplyRow{"frameless", Op::Frameless, std::nullopt, std::nullopt, {}, {"decorations off"}, std::nullopt},
        ApplyRow{"frameless_failure", Op::Frameless, std::nullopt, std::nullopt, {"decorations"},
                 {"decorations off"}, "decorations failed"},
        ApplyRow{"maximize", Op::Maximize, 100, 100, {}, {"maximize"}, std::nullopt},
        ApplyRow{"fullscreen", Op::Fullscreen, std::nullopt, std::nullopt, {}, {"fullscreen on"}, std::nullopt},
        ApplyRow{"fullscreen_failure", Op::Fullscreen, std::nullopt, std::nullopt, {"fullscreen"}, {"fullscreen on"},
                 "fullscreen failed"}),
    row_name<ApplyRow>);

// An application with some open windows that records the windows it is asked to build.
struct FakeApp {
  std::map<std::string, FakeWindow> windows;
  std::shared_ptr<std::vector<shell::WindowOptions>> created = std::make_shared<std::vector<shell::WindowOptions>>();
  std::optional<std::string> create_error;
  FakeWindow built;

  std::optional<FakeWindow> find_window(std::string_view label) const {
    auto it = windows.find(std::string(label));
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  shell::Result<FakeWindow> create_window(shell::WindowOptions options) const {
    created->push_back(std::move(options));
    if (create_error) return shell::Error{*create_error};
    return built;
  }
};

const std::string kPanelHref = std::string(build_settings::kBuiltinPanelAddress);
const std::string kPanelHost = std::string(build_settings::kPanelHost);

vexlo::OpenWindowRequest request(std::string url) {
  vexlo::OpenWindowRequest r;
  r.url = std::move(url);
  return r;
}

TEST(OpenWindow, BuildsANewWindowOnThePanelHost) {
  FakeApp app;
  vexlo::OpenWindowRequest r = request("HTTPS://" + kPanelHost + ":8443/other/path?x=1");
  r.width = 200;
  r.label = "my window!";
  ASSERT_TRUE(vexlo::open_window(app, r));
  ASSERT_EQ(app.created->size(), 1u);
  const shell::WindowOptions& options = app.created->front();
  EXPECT_EQ(options.label, "mywindow");
  ASSERT_TRUE(std::holds_alternative<shell::ExternalPage>(options.page));
  EXPECT_EQ(std::get<shell::ExternalPage>(options.page).url, "https://" + kPanelHost + ":8443/other/path?x=1");
  EXPECT_EQ(options.title, vexlo::kDefaultWindowTitle);
  EXPECT_EQ(options.inner_size.width, 480);
  EXPECT_EQ(options.inner_size.height, 800);
  EXPECT_FALSE(options.min_inner_size.has_value());
  EXPECT_FALSE(options.maximized);
  EXPECT_TRUE(options.visible);
  // The script names the built-in panel address, not the address the window opens.
  EXPECT_EQ(options.init_scripts, (std::vector<std::string>{vexlo::new_window_script(kPanelHref)}));
  EXPECT_EQ(*app.built.calls, (Calls{"focus"}));
}

TEST(OpenWindow, AnEmptyTitleStaysEmpty) {
  FakeApp app;
  vexlo::OpenWindowRequest r = request(kPanelHref);
  r.title = "";
  ASSERT_TRUE(vexlo::open_window(app, r));
  EXPECT_EQ(app.created->front().title, "");
  EXPECT_EQ(app.created->front().label, "vexlo-game");
}

TEST(OpenWindow, AnExistingLabelOnlyComesToTheFront) {
  FakeApp app;
  app.windows["main"] = FakeWindow{"main"};
  *app.windows["main"].failing = {"show", "focus"};  // both ignored
  vexlo::OpenWindowRequest r = request(kPanelHref);
  r.label = "main";
  r.width = 100;
  r.title = "ignored";
  EXPECT_TRUE(vexlo::open_window(app, r));
  EXPECT_TRUE(app.created->empty());
  EXPECT_EQ(*app.windows["main"].calls, (Calls{"show", "focus"}));
}

TEST(OpenWindow, BuildFailureIsAnsweredAndAFailingFocusIgnored) {
  FakeApp app;
  app.create_error = "a window labelled vexlo-game already exists";
  const auto failed = vexlo::open_window(app, request(kPanelHref));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "a window labelled vexlo-game already exists");

  FakeApp other;
  *other.built.failing = {"focus"};
  EXPECT_TRUE(vexlo::open_window(other, request(kPanelHref)));
}

struct TargetRow {
  const char* name;
  std::string url;
  std::optional<std::string> error;
};

class TargetTable : public ::testing::TestWithParam<TargetRow> {};

TEST_P(TargetTable, AcceptsOnlyThePanelHostOverHttps) {
  const TargetRow& row = GetParam();
  FakeApp app;
  app.windows["vexlo-game"] = FakeWindow{"vexlo-game"};  // the refusal comes before the lookup
  const auto opened = vexlo::open_window(app, request(row.url));
  if (row.error) {
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text, *row.error);
    EXPECT_TRUE(app.windows["vexlo-game"].calls->empty());
  } else {
    EXPECT_TRUE(opened);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetTable,
    ::testing::Values(TargetRow{"panel_address", kPanelHref, std::nullopt},
                      TargetRow{"other_port", "https://" + kPanelHost + ":1/", std::nullopt},
                      TargetRow{"upper_case", "HTTPS://" + upper(kPanelHost) + "/x", std::nullopt},
                      TargetRow{"plain_http", "http://" + kPanelHost + "/", "vexlo_open_window: foreign host refused"},
                      TargetRow{"sub_domain", "https://a." + kPanelHost + "/", "vexlo_open_window: foreign host refused"},
                      TargetRow{"other_host", "https://example.test/", "vexlo_open_window: foreign host refused"},
                      TargetRow{"host_as_user_name", "https://" + kPanelHost + "@example.test/",
                                "vexlo_open_window: foreign host refused"},
                      TargetRow{"no_address", "not an address", "vexlo_open_window: bad address"},
                      TargetRow{"empty", "", "vexlo_open_window: bad address"}),
    row_name<TargetRow>);

TEST(ReadOpenWindowRequest, ReadsInOrderAndStopsAtTheFirstBadKey) {
  const auto read = [](shell::Json args) {
    return vexlo::read_open_window_request(shell::Args("vexlo_open_window", std::move(args)));
  };
  auto missing = read({{"width", "wide"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "command vexlo_open_window missing required key url");

  auto width = read({{"url", kPanelHref}, {"width", "wide"}, {"label", 3}});
  ASSERT_FALSE(width);
  EXPECT_EQ(width.error().text.rfind("invalid args `width` for command `vexlo_open_window`: ", 0), 0u)
      << width.error().text;

  auto label = read({{"url", kPanelHref}, {"label", 3}});
  ASSERT_FALSE(label);
  EXPECT_EQ(label.error().text.rfind("invalid args `label` for command `vexlo_open_window`: ", 0), 0u);

  auto full = read({{"url", kPanelHref}, {"width", 1}, {"height", nullptr}, {"label", "x"}, {"title", ""}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 1.0);
  EXPECT_FALSE(full->height.has_value());
  EXPECT_EQ(full->label, "x");
  EXPECT_EQ(full->title, "");
}

// Through the dispatcher: the command runs as a task and answers from a worker thread. These
// calls fail before any window operation, so the window handle is never used.
Answer dispatch_window_ctl(shell::Json args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  shell::CommandCall invoke{"vexlo_window_ctl", shell::Args("vexlo_window_ctl", std::move(args)),
                       shell::Window(nullptr), "",
                       shell::Resolver("vexlo_window_ctl", [promise](bool ok, std::string json) {
                         promise->set_value(Answer{true, ok, std::move(json)});
                       })};
  auto answered = promise->get_future();
  EXPECT_TRUE(vexlo::command_handler(invoke));
  if (answered.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return Answer{};
  return answered.get();
}

TEST(WindowCtlCommand, ArgumentsAndTheOpAreCheckedFirst) {
  struct Row {
    const char* name;
    shell::Json args;
    std::string prefix;
  };
  const Row rows[] = {
      {"op_missing", shell::Json::object(), "command vexlo_window_ctl missing required key op"},
      {"width_as_text_even_for_close", {{"op", "close"}, {"width", "wide"}},
       "invalid args `width` for command `vexlo_window_ctl`: "},
      {"height_as_text", {{"op", "close"}, {"height", true}}, "invalid args `height` for command `vexlo_window_ctl`: "},
      {"upper_case_op", {{"op", "SIZE"}}, "vexlo_window_ctl: unknown op"},
      {"empty_op", {{"op", ""}, {"width", nullptr}}, "vexlo_window_ctl: unknown op"},
  };
  for (const Row& row : rows) {
    const Answer answer = dispatch_window_ctl(row.args);
    ASSERT_TRUE(answer.answered) << row.name;
    EXPECT_FALSE(answer.ok) << row.name;
    const std::string text = shell::Json::parse(answer.json).get<std::string>();
    EXPECT_EQ(text.rfind(row.prefix, 0), 0u) << row.name << ": " << text;
  }
}

}  // namespace
