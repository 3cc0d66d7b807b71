#include "main/speech_commands.h"

#include <glib.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/utf8.h"
#include "base/white_space.h"

namespace vexlo {

namespace {

void run_cancel(const std::string& engine) {
  auto pid = start_process(engine, {"-C"}, ChildOutput::Inherit, true);
  if (pid) (void)wait_process(*pid);
}

}  // namespace

int speech_rate_value(std::optional<float> rate) {
  float r = rate.value_or(1.0f);
  if (r < 0.1f) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  const float scaled = (r - 1.0f) * 100.0f;
  const float rounded = std::round(scaled);
  std::int32_t value = 0;
  if (std::isnan(rounded)) {
    value = 0;
  } else if (rounded >= 2147483648.0f) {
    value = std::numeric_limits<std::int32_t>::max();
  } else if (rounded <= -2147483648.0f) {
    value = std::numeric_limits<std::int32_t>::min();
  } else {
    value = static_cast<std::int32_t>(rounded);
  }
  if (value < -100) value = -100;
  if (value > 100) value = 100;
  return value;
}

std::string language_option(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

std::vector<std::string> speech_arguments(std::string_view kept_text, const std::optional<std::string>& lang,
                                          std::optional<float> rate) {
  std::vector<std::string> args{"-r", std::to_string(speech_rate_value(rate))};
  if (lang) {
    args.emplace_back("-l");
    args.push_back(language_option(*lang));
  }
  args.emplace_back("--");
  args.emplace_back(kept_text);
  return args;
}

std::optional<std::string> find_speech_engine() {
  auto pid = start_process("which", {std::string(kSpeechEngine)}, ChildOutput::Discard, true);
  if (!pid) return std::nullopt;
  auto status = wait_process(*pid);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return std::string(kSpeechEngine);
}

bool SpeechProbeCache::available(const std::function<bool()>& probe) {
  if (!probed_) {
    present_ = probe();
    probed_ = true;
  }
  return present_;
}

void tts_available(SpeechProbeCache& cache, shell::Resolver& resolver) {
  resolver.resolve(shell::Json(cache.available([] { return find_speech_engine().has_value(); })));
}

void tts_stop(shell::Resolver& resolver) {
  if (auto engine = find_speech_engine()) run_cancel(*engine);
  resolver.resolve(shell::Json(nullptr));
}

void tts_speak(const shell::Args& args, shell::Resolver& resolver) {
  auto text = args.required_string("text");
  if (!text) return resolver.reject(text.error());
  auto lang = args.optional_string("lang");
  if (!lang) return resolver.reject(lang.error());
  auto rate = args.optional_f32("rate");
  if (!rate) return resolver.reject(rate.error());

  auto engine = find_speech_engine();
  if (!engine) return resolver.reject(std::string_view("no tts backend"));

  const std::string kept = base::cut_to_scalars(*text, kMaxSpeechScalars);
  // A blank text leaves whatever is being spoken alone.
  if (base::is_blank(kept)) return resolver.resolve(shell::Json(nullptr));

  run_cancel(*engine);
  auto pid = start_process(*engine, speech_arguments(kept, *lang, *rate), ChildOutput::Discard, true);
  if (!pid) return resolver.reject(pid.error());
  reap_when_done(*pid);
  resolver.resolve(shell::Json(nullptr));
}

void tts_available_command(shell::CommandCall& invoke) {
  static SpeechProbeCache cache;
  tts_available(cache, invoke.resolver);
}

void tts_stop_command(shell::CommandCall& invoke) { tts_stop(invoke.resolver); }

void tts_speak_command(shell::CommandCall& invoke) { tts_speak(invoke.args, invoke.resolver); }

}  // namespace vexlo
