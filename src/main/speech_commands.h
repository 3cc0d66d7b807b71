#pragma once
// The speech commands. The program synthesises nothing itself: it runs the desktop speech
// service's command-line client, after asking `which` whether the client is installed.
//
// Threads: the three commands are synchronous and run on the event-loop thread; they block it
// while the probe and the cancel run are waited for. The pure helpers may run on any thread.
//
// Processes are started with posix_spawnp: no shell ever sees the page's text. The speaking
// process is not waited for; a GLib child watch on the default main context reaps it when it
// ends, so it never lingers as a zombie.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_call.h"
#include "main/child_process.h"
#include "shell/result.h"

namespace vexlo {

inline constexpr std::string_view kSpeechEngine = "spd-say";
// Longest text handed to the speech client, in Unicode scalar values.
inline constexpr std::size_t kMaxSpeechScalars = 400;

// Any thread. The value of the client's "-r" option for the page's `rate` (none means 1.0):
// clamped to 0.1..2.0, (rate - 1) * 100 in 32-bit float arithmetic, rounded half away from zero,
// converted to a 32-bit integer with saturation, clamped to -100..100.
int speech_rate_value(std::optional<float> rate);

// Any thread. The client's "-l" value: `lang` up to, not including, its first '-' or '_'.
std::string language_option(std::string_view lang);

// Any thread. The speaking client's arguments after the program name: "-r" R, then "-l" and the
// language option only when `lang` was given, then "--" so that a text beginning with a dash is
// never read as an option, then the text.
std::vector<std::string> speech_arguments(std::string_view kept_text, const std::optional<std::string>& lang,
                                          std::optional<float> rate);

// Event-loop thread. Runs `which spd-say` (output discarded) and waits: the engine's name when it
// exits with success, nothing otherwise (also when `which` cannot be run).
std::optional<std::string> find_speech_engine();

// The once-per-process memory of `tts_available`. Not thread-safe: the event-loop thread only.
class SpeechProbeCache {
 public:
  // Runs `probe` on the first call only; every call answers that first result.
  bool available(const std::function<bool()>& probe);

 private:
  bool probed_ = false;
  bool present_ = false;
};

// Bodies of the commands over their arguments and resolver. Event-loop thread.
void tts_available(SpeechProbeCache& cache, shell::Resolver& resolver);
void tts_stop(shell::Resolver& resolver);
void tts_speak(const shell::Args& args, shell::Resolver& resolver);

// The dispatcher's entry points; each answers `invoke` before it returns. Event-loop thread.
void tts_available_command(shell::CommandCall& invoke);  // the process-wide probe cache
void tts_stop_command(shell::CommandCall& invoke);
void tts_speak_command(shell::CommandCall& invoke);

}  // namespace vexlo
