#pragma once
// The sign-out stamp: milliseconds since the Unix epoch in the file `signed-out-at` of the
// sign-in directory ("{}\n"), written by whichever of the maker's programs signed the user out
// everywhere, and the newest value this process has seen.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace signin {

inline constexpr const char* kSignedOutAtName = "signed-out-at";

// Wall-clock milliseconds since the Unix epoch; 0 for a time before it. Any thread.
std::int64_t now_ms();

// The stamp in `dir`; 0 when the file is absent, unreadable, not UTF-8, or not one signed
// 64-bit decimal number (White_Space around it is allowed). Takes no lock. Any thread; blocks on
// the file system.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// Parses a stamp file's content by the rules above; nullopt where the file reads as 0.
std::optional<std::int64_t> parse_signed_out_at(std::string_view content);

// Writes max(now_ms(), current stamp + 1), so the stamp grows on every sign-out even when this
// clock is behind an earlier writer's. Only for the sign-out everywhere, while it holds the
// device lock. Failures are ignored. Any thread; blocks on the file system.
void write_signed_out_at(const std::filesystem::path& dir);

// The newest sign-out stamp this process has seen or caused; 0 at start. Write it only with
// exchange() (the start-up decision, the forget-here command and the signed-out-elsewhere
// check), read it with load(); both sequentially consistent. Any thread.
extern std::atomic<std::int64_t> seen_signed_out_at;

}  // namespace signin
