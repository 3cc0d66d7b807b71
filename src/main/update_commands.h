#pragma once
// Self-update: the page hands over an installer in base64 chunks, the program writes it to the
// update folder and starts it, then quits 0.9 s later.
//
// The update folder is "vexlo-update" in the shared temporary directory; private_folder.h says
// how it is kept ours.
//
// Threads: the three commands are synchronous and run on the event-loop thread, one at a time;
// the download state may be reached from any thread. The pure helpers may run on any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/application.h"
#include "shell/command_call.h"
#include "shell/result.h"
#include "main/download_state.h"
#include "main/update_error.h"

namespace vexlo {

inline constexpr std::string_view kUpdateProgressEvent = "vexlo://update-progress";
inline constexpr std::string_view kUpdateFolderName = "vexlo-update";
inline constexpr std::size_t kMaxInstallerName = 128;

// Any thread. The last path component of `filename` ('/' and '\' both separate), reduced to ASCII
// letters, digits, '-', '.' and '_', without leading or trailing dots; none unless 1 to 128 bytes.
std::optional<std::string> sanitize_installer_name(std::string_view filename);

// Any thread. -1 when `total` is 0, else written/total in percent rounded half away from zero,
// at most 100.
std::int32_t progress_percent(std::uint64_t written, std::uint64_t total);

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = 0;
};
// Any thread. The event payload, compact, keys in exactly this order:
// {"received":N,"total":N,"percent":N}
std::string progress_payload(const UpdateProgress& progress);

// Any thread. TMPDIR (when set and not empty), else /tmp, with "vexlo-update" appended.
std::filesystem::path update_folder_path();

// The three commands over their collaborators. Event-loop thread (the state: any thread).
class Updater {
 public:
  using EmitProgress = std::function<void(const UpdateProgress&)>;
  using AfterStart = std::function<void()>;  // runs once an installer has started

  Updater(DownloadState& state, std::filesystem::path folder, EmitProgress emit, AfterStart after_start);

  // The installer file's path as text.
  shell::Result<std::string, UpdateError> begin(std::string_view filename, std::optional<std::uint64_t> total);
  // The bytes written so far. Decodes `data` where it stands (it is not read again), so that a
  // chunk's bytes take no memory beside its text.
  shell::Result<std::uint64_t, UpdateError> chunk_in_place(std::span<char> data);
  // The same for a text the caller keeps: decodes a copy.
  shell::Result<std::uint64_t, UpdateError> chunk(std::string_view data);
  // The installer file's path as text.
  shell::Result<std::string, UpdateError> install();

 private:
  DownloadState& state_;
  std::filesystem::path folder_;
  EmitProgress emit_;
  AfterStart after_start_;

  // Appends decoded bytes to the download and emits the progress.
  shell::Result<std::uint64_t, UpdateError> append(const std::uint8_t* bytes, std::size_t size);
};

// The commands over their arguments and resolver (event-loop thread).
void update_begin(const shell::Args& args, shell::Resolver& resolver, Updater& updater);
void update_chunk(shell::Args& args, shell::Resolver& resolver, Updater& updater);
void update_install(shell::Resolver& resolver, Updater& updater);

// The dispatcher's entry points: the download state and the application come from the calling
// window's application. Each answers `invoke` before it returns. Event-loop thread.
void update_begin_command(shell::CommandCall& invoke);
void update_chunk_command(shell::CommandCall& invoke);
void update_install_command(shell::CommandCall& invoke);

}  // namespace vexlo
