// The speech commands: the rate, language and text rules as tables, and the processes they start,
// through a stub speech client on PATH that records each start (the real one would speak).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "main/command_handler.h"
#include "main/speech_commands.h"
#include "test_support.h"

namespace {

using commands_test::Answer;
using commands_test::ScopedEnv;
using commands_test::TempDir;
using Records = std::vector<std::vector<std::string>>;

template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& param_info) {
  return std::string(param_info.param.name);
}

struct RateRow {
  const char* name;
  std::optional<float> rate;
  int expected;
};

class RateTable : public ::testing::TestWithParam<RateRow> {};

TEST_P(RateTable, GivesTheClientsRateValue) {
  EXPECT_EQ(vexlo::speech_rate_value(GetParam().rate), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RateTable,
    ::testing::Values(RateRow{"absent", std::nullopt, 0}, RateRow{"one", 1.0f, 0}, RateRow{"one_and_a_half", 1.5f, 50},
                      RateRow{"two", 2.0f, 100}, RateRow{"three", 3.0f, 100}, RateRow{"half", 0.5f, -50},
                      RateRow{"a_tenth", 0.1f, -90}, RateRow{"zero", 0.0f, -90}, RateRow{"minus_one", -1.0f, -90},
                      // 1.005 - 1 is 0.00499... in float: rounds to 0, not up to 1.
                      RateRow{"just_above_one", 1.005f, 0}, RateRow{"one_point_255", 1.255f, 26},
                      RateRow{"infinity", std::numeric_limits<float>::infinity(), 100},
                      RateRow{"minus_infinity", -std::numeric_limits<float>::infinity(), -90},
                      RateRow{"nan", std::nanf(""), 0}),
    row_name<RateRow>);

struct LanguageRow {
  const char* name;
  const char* lang;
  const char* expected;
};

class LanguageTable : public ::testing::TestWithParam<LanguageRow> {};

TEST_P(LanguageTable, KeepsThePrimarySubtag) {
  EXPECT_EQ(vexlo::language_option(GetParam().lang), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTable,
                         ::testing::Values(LanguageRow{"fa_IR_dash", "fa-IR", "fa"},
                                           LanguageRow{"en_US_underscore", "en_US", "en"},
                                           LanguageRow{"plain", "de", "de"},
                                           LanguageRow{"underscore_before_dash", "en_GB-x", "en"},
                                           LanguageRow{"leading_dash", "-fa", ""},
                                           LanguageRow{"leading_underscore", "_fa", ""},
                                           LanguageRow{"empty", "", ""}),
                         row_name<LanguageRow>);

// A text of `count` copies of `unit`.
std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

struct ArgumentsRow {
  const char* name;
  std::string text;
  std::optional<std::string> lang;
  std::optional<float> rate;
  std::vector<std::string> expected;
};

class ArgumentsTable : public ::testing::TestWithParam<ArgumentsRow> {};

TEST_P(ArgumentsTable, BuildsTheSpeakingCommand) {
  const ArgumentsRow& row = GetParam();
  const std::string kept = base::cut_to_scalars(row.text, vexlo::kMaxSpeechScalars);
  EXPECT_EQ(vexlo::speech_arguments(kept, row.lang, row.rate), row.expected);
}

// "😀" is outside the Basic Multilingual Plane: four bytes, one scalar value.
const std::string kGrin = "\xF0\x9F\x98\x80";

INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentsTable,
    ::testing::Values(
        ArgumentsRow{"no_language_no_rate", "salam", std::nullopt, std::nullopt, {"-r", "0", "--", "salam"}},
        ArgumentsRow{"text_beginning_with_a_dash", "-C now", std::nullopt, std::nullopt, {"-r", "0", "--", "-C now"}},
        ArgumentsRow{"persian", "\u0633\u0644\u0627\u0645", "fa-IR", 1.5f,
                     {"-r", "50", "-l", "fa", "--", "\u0633\u0644\u0627\u0645"}},
        ArgumentsRow{"empty_language_still_passed", "hi", "", 0.5f, {"-r", "-50", "-l", "", "--", "hi"}},
        ArgumentsRow{"language_with_variant", "hi", "en_GB-x", 3.0f, {"-r", "100", "-l", "en", "--", "hi"}},
        ArgumentsRow{"text_kept_untrimmed", "  hi \n", std::nullopt, -1.0f, {"-r", "-90", "--", "  hi \n"}},
        ArgumentsRow{"astral_text_cut_to_400_scalars", repeat(kGrin, 1000), std::nullopt, std::nullopt,
                     {"-r", "0", "--", repeat(kGrin, 400)}},
        ArgumentsRow{"mixed_text_cut_to_400_scalars", repeat("a" + kGrin + "\u0628", 334), std::nullopt, std::nullopt,
                     {"-r", "0", "--", repeat("a" + kGrin + "\u0628", 133) + "a"}}),
    row_name<ArgumentsRow>);

// A PATH holding only a `which` that records its starts (and then runs the real one) and,
// when asked, a recording speech client.
class SpeechProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.path() / "bin";
    std::filesystem::create_directory(bin_);
    which_log_ = dir_.path() / "which.log";
    speech_log_ = dir_.path() / "spd-say.log";
    commands_test::write_file(bin_ / "which",
                              "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '" + which_log_.string() +
                                  "'\nexec /usr/bin/which \"$@\"\n",
                              0755);
    path_.emplace("PATH", bin_.string());
  }

  void install_client(int status = 0) { commands_test::write_recording_stub(bin_ / "spd-say", speech_log_, status); }
  Records speech_calls() const { return commands_test::read_records(speech_log_); }
  Records which_calls() const { return commands_test::read_records(which_log_); }

  Answer speak(shell::Json args) {
    Answer answer;
    shell::Resolver resolver = commands_test::recording_resolver("tts_speak", answer);
    vexlo::tts_speak(shell::Args("tts_speak", std::move(args)), resolver);
    return answer;
  }

  // The speaking process is not waited for; its record shows up when it has run.
  bool wait_for_speech_calls(std::size_t count) {
    return commands_test::wait_until([&] { return speech_calls().size() >= count; });
  }

  TempDir dir_;
  std::filesystem::path bin_, which_log_, speech_log_;
  std::optional<ScopedEnv> path_;
};

TEST_F(SpeechProcesses, SpeakCancelsThenSpeaksWithTheExactArguments) {
  install_client();
  const Answer answer = speak({{"text", "-r 100 hello"}, {"lang", "fa-IR"}, {"rate", 1.5}});
  ASSERT_TRUE(answer.answered);
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  ASSERT_TRUE(wait_for_speech_calls(2));
  EXPECT_EQ(speech_calls(), (Records{{"-C"}, {"-r", "50", "-l", "fa", "--", "-r 100 hello"}}));
  EXPECT_EQ(which_calls(), (Records{{"spd-say"}}));
}

TEST_F(SpeechProcesses, SpeakWithoutLanguagePassesNoLanguageOption) {
  install_client();
  const Answer answer = speak({{"text", "hi"}, {"lang", nullptr}, {"rate", nullptr}});
  EXPECT_TRUE(answer.ok) << answer.json;
  ASSERT_TRUE(wait_for_speech_calls(2));
  EXPECT_EQ(speech_calls().back(), (std::vector<std::string>{"-r", "0", "--", "hi"}));
}

TEST_F(SpeechProcesses, SpeakCutsALongTextTo400Scalars) {
  install_client();
  const Answer answer = speak({{"text", repeat(kGrin, 1000)}, {"lang", "en_GB-x"}});
  EXPECT_TRUE(answer.ok) << answer.json;
  ASSERT_TRUE(wait_for_speech_calls(2));
  EXPECT_EQ(speech_calls().back(), (std::vector<std::string>{"-r", "0", "-l", "en", "--", repeat(kGrin, 400)}));
}

TEST_F(SpeechProcesses, BlankTextAnswersNullAndStartsNoSpeech) {
  install_client();
  const Answer answer = speak({{"text", "  \n\t\u3000 "}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  // The probe runs; neither the cancel run nor a speaking process does.
  EXPECT_EQ(which_calls().size(), 1u);
  EXPECT_TRUE(speech_calls().empty());
}

TEST_F(SpeechProcesses, ArgumentErrorsComeBeforeAnyProbe) {
  install_client();
  struct Row {
    const char* name;
    shell::Json args;
  };
  const Row rows[] = {
      {"rate_as_text", {{"text", "hi"}, {"rate", "fast"}}},
      {"text_missing", {{"lang", "fa"}}},
      {"text_null", {{"text", nullptr}}},
      {"lang_as_number", {{"text", "hi"}, {"lang", 3}}},
  };
  for (const Row& row : rows) {
    const Answer answer = speak(row.args);
    EXPECT_TRUE(answer.answered) << row.name;
    EXPECT_FALSE(answer.ok) << row.name;
    EXPECT_NE(answer.json.find("tts_speak"), std::string::npos) << row.name << ": " << answer.json;
  }
  EXPECT_TRUE(which_calls().empty());
  EXPECT_TRUE(speech_calls().empty());
}

TEST_F(SpeechProcesses, WithoutAClientSpeakIsRefusedAndStopAnswersNull) {
  const Answer spoken = speak({{"text", "hi"}});
  EXPECT_FALSE(spoken.ok);
  EXPECT_EQ(spoken.json, commands_test::error_json("no tts backend"));

  Answer stopped;
  shell::Resolver resolver = commands_test::recording_resolver("tts_stop", stopped);
  vexlo::tts_stop(resolver);
  EXPECT_TRUE(stopped.ok);
  EXPECT_EQ(stopped.json, "null");
  EXPECT_EQ(which_calls().size(), 2u);
}

TEST_F(SpeechProcesses, StopWaitsForTheCancelRunAndIgnoresItsFailure) {
  install_client(/*status=*/3);
  Answer stopped;
  shell::Resolver resolver = commands_test::recording_resolver("tts_stop", stopped);
  vexlo::tts_stop(resolver);
  EXPECT_TRUE(stopped.ok);
  // Waited for: the record is there the moment the command has answered.
  EXPECT_EQ(speech_calls(), (Records{{"-C"}}));
}

TEST_F(SpeechProcesses, TheSpeakingProcessIsReapedWhenItEnds) {
  install_client();
  const Answer answer = speak({{"text", "hi"}});
  ASSERT_TRUE(answer.ok);
  ASSERT_TRUE(wait_for_speech_calls(2));
  EXPECT_TRUE(commands_test::wait_until([] { return !commands_test::has_zombie_child(); }))
      << "the speaking process was left a zombie";
}

TEST_F(SpeechProcesses, AvailabilityIsProbedOncePerProcess) {
  // The process-wide probe, reached through the dispatcher as the page reaches it. This is the
  // only test that asks it.
  const auto ask = [](const char* command) {
    Answer answer;
    shell::CommandCall invoke{command, shell::Args(command, shell::Json::object()), shell::Window(nullptr), "",
                         commands_test::recording_resolver(command, answer)};
    EXPECT_TRUE(vexlo::command_handler(invoke)) << command;
    return answer;
  };
  EXPECT_EQ(ask("tts_available").json, "false");
  install_client();
  EXPECT_EQ(ask("tts_available").json, "false");
  EXPECT_EQ(which_calls().size(), 1u);
  // Speaking probes afresh and already finds the client.
  const Answer answer = speak({{"text", "hi"}});
  EXPECT_TRUE(answer.ok) << answer.json;
  ASSERT_TRUE(wait_for_speech_calls(2));
  EXPECT_EQ(ask("tts_available").json, "false");
  EXPECT_EQ(ask("tts_stop").json, "null");
}

TEST(SpeechProbeCache, RunsTheProbeOnlyOnce) {
  vexlo::SpeechProbeCache cache;
  int probes = 0;
  EXPECT_TRUE(cache.available([&] { return ++probes == 1; }));
  EXPECT_TRUE(cache.available([&] { return ++probes == 1; }));
  EXPECT_EQ(probes, 1);
}

TEST(StartProcess, ReportsAMissingProgramAndRefusesNulBytes) {
  auto missing = vexlo::start_process("vexlo-no-such-program", {}, vexlo::ChildOutput::Discard, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "No such file or directory");

  auto nul = vexlo::start_process("true", {std::string("a\0b", 3)}, vexlo::ChildOutput::Discard, true);
  EXPECT_FALSE(nul);
}

TEST(StartProcess, ReapWhenDoneLeavesNoZombie) {
  auto pid = vexlo::start_process("true", {}, vexlo::ChildOutput::Discard, true);
  ASSERT_TRUE(pid);
  vexlo::reap_when_done(*pid);
  EXPECT_TRUE(commands_test::wait_until([&] { return !std::filesystem::exists("/proc/" + std::to_string(*pid)); }));
}

TEST(StartProcess, DiscardSendsOutputToTheNullDevice) {
  auto pid = vexlo::start_process("sleep", {"30"}, vexlo::ChildOutput::Discard, true);
  ASSERT_TRUE(pid);
  const std::string fds = "/proc/" + std::to_string(*pid) + "/fd/";
  // The child's descriptors are set before it runs sleep; wait until it is sleep that runs.
  EXPECT_TRUE(commands_test::wait_until([&] {
    return commands_test::read_file("/proc/" + std::to_string(*pid) + "/comm") == "sleep\n";
  }));
  EXPECT_EQ(std::filesystem::read_symlink(fds + "1"), "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink(fds + "2"), "/dev/null");
  ::kill(*pid, SIGKILL);
  (void)vexlo::wait_process(*pid);
}

}  // namespace
