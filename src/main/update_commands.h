#pragma once
// Self-update: the page hands over an installer in base64 chunks, the program writes it to the
// update folder and starts it, then quits 0.9 s later.
//
// The update folder is "vexlo-update" in the shared temporary directory, where another local user
// could create it first or plant a link in it. So it must be a real directory of ours with no
// group or other permissions (a folder of ours with looser permissions is set to 0700), and every
// file in it is opened relative to that verified folder without following links and checked to
// be a regular file of ours before it is written or started.
//
// Threads: the three commands are synchronous and run on the event-loop thread, one at a time;
// the download state may be reached from any thread. The pure helpers may run on any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/application.h"
#include "shell/command_call.h"
#include "shell/result.h"
#include "main/download_state.h"

namespace vexlo {

inline constexpr std::string_view kUpdateProgressEvent = "vexlo://update-progress";
inline constexpr std::string_view kUpdateFolderName = "vexlo-update";
inline constexpr std::size_t kMaxInstallerName = 128;

enum class UpdateErrorKind {
  BadInstallerName,
  UnsupportedKind,
  BadBase64,
  NoDownload,
  StatePoisoned,
  IncompleteDownload,
  SizeMismatch,
  StartFailed,        // detail: the start failure's text
  FolderNotPrivate,   // detail: the folder's path
  FileNotPrivate,     // detail: the file's path
  Os,                 // detail: the operating system's message
  NotRegistered,
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string detail;
};

// Any thread. The text the page receives for `error`.
std::string update_error_text(const UpdateError& error);

// Any thread. The last path component of `filename` ('/' and '\' both separate), reduced to ASCII
// letters, digits, '-', '.' and '_', without leading or trailing dots; none unless 1 to 128 bytes.
std::optional<std::string> sanitize_installer_name(std::string_view filename);

enum class InstallerKind { Exe, Msi, AppImage, Deb };
// Any thread. By the end of the ASCII-lower-cased name.
std::optional<InstallerKind> installer_kind(std::string_view name);

// Any thread. The lenient decoder of the page's chunks: the standard base64 alphabet; tab, line
// feed, carriage return and space skipped anywhere; the first '=' ends the data whatever follows;
// any other byte makes the chunk bad (none); bits short of a whole byte at the end are dropped.
std::optional<std::vector<std::uint8_t>> decode_chunk_base64(std::string_view data);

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

// The steps of the installer-exit thread, injectable so that its logic can be tested without
// ending the test.
struct ExitSteps {
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<shell::Result<void>(int code)> request_exit;
  std::function<void()> release_windows;
  std::function<void(int code)> end_process;
};
inline constexpr std::chrono::milliseconds kExitDelay{900};

// Any thread (it is the body of the installer-exit thread). Sleeps 0.9 s, asks the event loop to
// end with status 0 and, when that request cannot be delivered, cleans up and ends the process
// with status 0 itself.
void delayed_exit_thread(const ExitSteps& steps);
// The same with the application's own steps.
void delayed_exit_thread(const shell::ApplicationHandle& app);
// Any thread. Starts delayed_exit_thread(app) on a new detached thread; a thread that cannot be
// created is fatal ("failed to spawn thread", status 101).
void start_delayed_exit(shell::ApplicationHandle app);

// The three commands over their collaborators. Event-loop thread (the state: any thread).
class Updater {
 public:
  using EmitProgress = std::function<void(const UpdateProgress&)>;
  using AfterStart = std::function<void()>;  // runs once an installer has started

  Updater(DownloadState& state, std::filesystem::path folder, EmitProgress emit, AfterStart after_start);

  // The installer file's path as text.
  shell::Result<std::string, UpdateError> begin(std::string_view filename, std::optional<std::uint64_t> total);
  // The bytes written so far.
  shell::Result<std::uint64_t, UpdateError> chunk(std::string_view data);
  // The installer file's path as text.
  shell::Result<std::string, UpdateError> install();

 private:
  DownloadState& state_;
  std::filesystem::path folder_;
  EmitProgress emit_;
  AfterStart after_start_;
};

// The commands over their arguments and resolver (event-loop thread).
void update_begin(const shell::Args& args, shell::Resolver& resolver, Updater& updater);
void update_chunk(const shell::Args& args, shell::Resolver& resolver, Updater& updater);
void update_install(shell::Resolver& resolver, Updater& updater);

// The dispatcher's entry points: the download state and the application come from the calling
// window's application. Each answers `invoke` before it returns. Event-loop thread.
void update_begin_command(shell::CommandCall& invoke);
void update_chunk_command(shell::CommandCall& invoke);
void update_install_command(shell::CommandCall& invoke);

}  // namespace vexlo
