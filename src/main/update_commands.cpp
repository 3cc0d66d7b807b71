#include "main/update_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "base/utf8.h"
#include "base/write_all.h"
#include "main/child_process.h"
#include "main/chunk_decoder.h"
#include "main/delayed_exit.h"
#include "main/installer_start.h"
#include "main/private_folder.h"

namespace vexlo {

namespace {

shell::Result<void, UpdateError> write_all(int fd, const std::uint8_t* data, std::size_t size) {
  if (auto written = base::write_all(fd, data, size); !written) {
    const int error_number = written.error().error_number;
    if (error_number == 0) return UpdateError{UpdateErrorKind::Os, "failed to write whole buffer"};
    return os_error(error_number);
  }
  return {};
}

Updater make_updater(const shell::ApplicationHandle& app, DownloadState& state) {
  return Updater(
      state, update_folder_path(),
      [app](const UpdateProgress& progress) {
        // The chunk is written whatever becomes of its progress event.
        (void)app.emit_to_all(kUpdateProgressEvent, progress_payload(progress));
      },
      [app] { start_delayed_exit(app); });
}

template <typename Body>
void with_updater(shell::CommandCall& invoke, Body&& body) {
  auto window = invoke.calling_window();
  if (!window) return invoke.resolver.reject(window.error());
  shell::ApplicationHandle app = window->application();
  std::shared_ptr<DownloadState> state = app.get_state<DownloadState>();
  if (!state) return invoke.resolver.reject(shell::Error{update_error_text({UpdateErrorKind::NotRegistered, {}})});
  Updater updater = make_updater(app, *state);
  body(updater);
}

bool started_from(const std::optional<InstallerDownload>& slot) { return slot && slot->installer_started; }

}  // namespace

std::optional<std::string> sanitize_installer_name(std::string_view filename) {
  const std::size_t separator = filename.find_last_of("/\\");
  const std::string_view last = separator == std::string_view::npos ? filename : filename.substr(separator + 1);
  std::string kept;
  kept.reserve(last.size());
  for (const char c : last) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_';
    if (allowed) kept.push_back(c);
  }
  const std::size_t first = kept.find_first_not_of('.');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t end = kept.find_last_not_of('.') + 1;
  kept = kept.substr(first, end - first);
  if (kept.empty() || kept.size() > kMaxInstallerName) return std::nullopt;
  return kept;
}

std::int32_t progress_percent(std::uint64_t written, std::uint64_t total) {
  if (total == 0) return -1;
  double percent = std::round(static_cast<double>(written) / static_cast<double>(total) * 100.0);
  if (percent > 100.0) percent = 100.0;
  return static_cast<std::int32_t>(percent);
}

std::string progress_payload(const UpdateProgress& progress) {
  return "{\"received\":" + std::to_string(progress.received) + ",\"total\":" + std::to_string(progress.total) +
         ",\"percent\":" + std::to_string(progress.percent) + "}";
}

std::filesystem::path update_folder_path() {
  // An empty TMPDIR names no directory; it would put the folder in whatever the working
  // directory happens to be.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path base = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  return base / kUpdateFolderName;
}

Updater::Updater(DownloadState& state, std::filesystem::path folder, EmitProgress emit, AfterStart after_start)
    : state_(state), folder_(std::move(folder)), emit_(std::move(emit)), after_start_(std::move(after_start)) {}

shell::Result<std::string, UpdateError> Updater::begin(std::string_view filename, std::optional<std::uint64_t> total) {
  std::optional<std::string> name = sanitize_installer_name(filename);
  if (!name) return UpdateError{UpdateErrorKind::BadInstallerName, {}};
  if (!installer_kind(*name)) return UpdateError{UpdateErrorKind::UnsupportedKind, {}};
  // Checked before the file is opened: truncating it would cut the installer's own file. A
  // poisoned state is answered below, once the file is made, as before.
  auto started = state_.with_slot([](std::optional<InstallerDownload>& slot) { return started_from(slot); });
  if (started && started.value()) return UpdateError{UpdateErrorKind::InstallerStarted, {}};

  auto folder = open_private_folder(folder_, true);
  if (!folder) return folder.error();
  InstallerDownload download{folder_, *name, total.value_or(0), 0};
  {
    // Opened without truncation so that a file that turns out not to be ours is left untouched.
    auto file = open_in_folder(folder->get(), download, O_WRONLY | O_CREAT, 0666);
    if (!file) return file.error();
    if (::ftruncate(file->get(), 0) != 0) return os_error(errno);
  }

  const std::string path = display_path(download.path());
  auto replaced = state_.with_slot([&](std::optional<InstallerDownload>& slot) {
    if (started_from(slot)) return false;
    slot = std::move(download);
    return true;
  });
  if (!replaced) return UpdateError{UpdateErrorKind::StatePoisoned, {}};
  if (!replaced.value()) return UpdateError{UpdateErrorKind::InstallerStarted, {}};
  return path;
}

shell::Result<std::uint64_t, UpdateError> Updater::chunk(std::string_view data) {
  std::string text(data);
  return chunk_in_place(text);
}

shell::Result<std::uint64_t, UpdateError> Updater::chunk_in_place(std::span<char> data) {
  const std::optional<std::size_t> decoded = decode_chunk_base64_in_place(data);
  if (!decoded) return UpdateError{UpdateErrorKind::BadBase64, {}};
  return append(reinterpret_cast<const std::uint8_t*>(data.data()), *decoded);
}

shell::Result<std::uint64_t, UpdateError> Updater::append(const std::uint8_t* bytes, std::size_t size) {
  using Counts = std::pair<std::uint64_t, std::uint64_t>;  // written, total
  auto appended = state_.with_slot([&](std::optional<InstallerDownload>& slot) -> shell::Result<Counts, UpdateError> {
    if (!slot) return UpdateError{UpdateErrorKind::NoDownload, {}};
    if (slot->installer_started) return UpdateError{UpdateErrorKind::InstallerStarted, {}};
    auto folder = open_private_folder(slot->folder, false);
    if (!folder) return folder.error();
    auto file = open_in_folder(folder->get(), *slot, O_WRONLY | O_APPEND);
    if (!file) return file.error();
    if (auto written = write_all(file->get(), bytes, size); !written) return written.error();
    slot->written += size;
    return Counts{slot->written, slot->total};
  });
  if (!appended) return UpdateError{UpdateErrorKind::StatePoisoned, {}};
  if (!appended.value()) return appended.value().error();

  const auto [written, total] = appended.value().value();
  emit_(UpdateProgress{written, total, progress_percent(written, total)});
  return written;
}

shell::Result<std::string, UpdateError> Updater::install() {
  auto copied = state_.with_slot([](std::optional<InstallerDownload>& slot) { return slot; });
  if (!copied) return UpdateError{UpdateErrorKind::StatePoisoned, {}};
  if (!copied.value()) return UpdateError{UpdateErrorKind::NoDownload, {}};
  // A second start would run two installers over one file.
  if (copied.value()->installer_started) return UpdateError{UpdateErrorKind::InstallerStarted, {}};
  const InstallerDownload download = *copied.value();
  const std::filesystem::path path = download.path();

  {
    // Start only the file that was checked: a regular file of ours in our private folder, of the
    // size we wrote. Nobody else can change the folder's entries between here and the start.
    // A folder or file the system cannot open is a download that is not all there.
    const auto not_there = [](const UpdateError& e) {
      return e.kind == UpdateErrorKind::Os ? UpdateError{UpdateErrorKind::IncompleteDownload, {}} : e;
    };
    auto folder = open_private_folder(download.folder, false);
    if (!folder) return not_there(folder.error());
    auto file = open_in_folder(folder->get(), download, O_RDONLY);
    if (!file) return not_there(file.error());
    struct stat st {};
    if (::fstat(file->get(), &st) != 0 || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) != download.written) {
      return UpdateError{UpdateErrorKind::IncompleteDownload, {}};
    }
    if (download.total != 0 && download.total != download.written) return UpdateError{UpdateErrorKind::SizeMismatch, {}};
    if (installer_kind(download.name) == InstallerKind::AppImage) (void)::fchmod(file->get(), 0755);
  }

  shell::Result<pid_t> started = start_installer(installer_kind(download.name).value_or(InstallerKind::Deb), path);
  if (!started) return UpdateError{UpdateErrorKind::StartFailed, base::lossy_utf8(started.error().text)};
  reap_when_done(*started);
  // The started installer is on record even if the state is poisoned meanwhile: then every later
  // command is refused anyway.
  (void)state_.with_slot([](std::optional<InstallerDownload>& slot) {
    if (slot) slot->installer_started = true;
    return true;
  });
  after_start_();
  return display_path(path);
}

void update_begin(const shell::Args& args, shell::Resolver& resolver, Updater& updater) {
  auto filename = args.required_string("filename");
  if (!filename) return resolver.reject(filename.error());
  auto total = args.optional_u64("total");
  if (!total) return resolver.reject(total.error());
  auto path = updater.begin(*filename, *total);
  if (!path) return resolver.reject(shell::Error{update_error_text(path.error())});
  resolver.resolve(shell::Json(*path));
}

void update_chunk(shell::Args& args, shell::Resolver& resolver, Updater& updater) {
  auto data = args.take_string_in_place("data");
  if (!data) return resolver.reject(data.error());
  auto written = updater.chunk_in_place(*data);
  if (!written) return resolver.reject(shell::Error{update_error_text(written.error())});
  resolver.resolve(shell::Json(*written));
}

void update_install(shell::Resolver& resolver, Updater& updater) {
  auto path = updater.install();
  if (!path) return resolver.reject(shell::Error{update_error_text(path.error())});
  resolver.resolve(shell::Json(*path));
}

void update_begin_command(shell::CommandCall& invoke) {
  with_updater(invoke, [&](Updater& updater) { update_begin(invoke.args, invoke.resolver, updater); });
}

void update_chunk_command(shell::CommandCall& invoke) {
  with_updater(invoke, [&](Updater& updater) { update_chunk(invoke.args, invoke.resolver, updater); });
}

void update_install_command(shell::CommandCall& invoke) {
  with_updater(invoke, [&](Updater& updater) { update_install(invoke.resolver, updater); });
}

}  // namespace vexlo
