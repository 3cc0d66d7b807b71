#include "main/update_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/utf8.h"
#include "main/fatal.h"
#include "main/speech_commands.h"

namespace vexlo {

namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

UpdateError os_error(int error_number) { return {UpdateErrorKind::Os, os_error_text(error_number)}; }

std::string display_path(const std::filesystem::path& path) { return base::lossy_utf8(path.native()); }

// Symbol values of the decoder: 0..63, or one of these.
constexpr std::uint8_t kSkip = 64;
constexpr std::uint8_t kEnd = 65;
constexpr std::uint8_t kBad = 66;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kBad;
  for (int i = 0; i < 26; ++i) {
    table[static_cast<std::size_t>('A' + i)] = static_cast<std::uint8_t>(i);
    table[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  table['\t'] = kSkip;
  table['\n'] = kSkip;
  table['\r'] = kSkip;
  table[' '] = kSkip;
  table['='] = kEnd;
  return table;
}
constexpr std::array<std::uint8_t, 256> kDecodeTable = make_decode_table();

// Opens the update folder, refusing anything but a real directory of this user; one of ours with
// group or other permissions is narrowed to 0700 first. Another local user can create the name in
// the shared temporary directory before us, or replace it with a link; then nothing is written.
shell::Result<UniqueFd, UpdateError> open_private_folder(const std::filesystem::path& folder, bool create) {
  if (create) {
    if (folder.has_parent_path()) {
      std::error_code ec;
      std::filesystem::create_directories(folder.parent_path(), ec);
      if (ec) return os_error(ec.value());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ELOOP || errno == ENOTDIR) return UpdateError{UpdateErrorKind::FolderNotPrivate, display_path(folder)};
    return os_error(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return UpdateError{UpdateErrorKind::FolderNotPrivate, display_path(folder)};
  }
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return os_error(errno);
  return fd;
}

bool is_private_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Opens `name` inside the verified folder without following a link. O_NONBLOCK keeps a planted
// FIFO from blocking the event loop; it changes nothing for a regular file.
shell::Result<UniqueFd, UpdateError> open_in_folder(int dirfd, const InstallerDownload& download, int flags,
                                                    mode_t mode = 0) {
  UniqueFd fd(::openat(dirfd, download.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
  if (!fd.valid()) {
    if (errno == ELOOP || errno == ENXIO) {
      return UpdateError{UpdateErrorKind::FileNotPrivate, display_path(download.path())};
    }
    return os_error(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (!is_private_file(st)) return UpdateError{UpdateErrorKind::FileNotPrivate, display_path(download.path())};
  return fd;
}

shell::Result<void, UpdateError> write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) return UpdateError{UpdateErrorKind::Os, "failed to write whole buffer"};
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

[[noreturn]] void end_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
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

}  // namespace

std::string update_error_text(const UpdateError& error) {
  switch (error.kind) {
    case UpdateErrorKind::BadInstallerName: return "bad installer name";
    case UpdateErrorKind::UnsupportedKind: return "unsupported installer kind";
    case UpdateErrorKind::BadBase64: return "bad base64";
    case UpdateErrorKind::NoDownload: return "no download in progress";
    case UpdateErrorKind::StatePoisoned: return "state poisoned";
    case UpdateErrorKind::IncompleteDownload: return "incomplete download";
    case UpdateErrorKind::SizeMismatch: return "size mismatch";
    case UpdateErrorKind::StartFailed: return "Failed to start installer: " + error.detail;
    case UpdateErrorKind::FolderNotPrivate: return "update folder " + error.detail + " is not a private folder of this user";
    case UpdateErrorKind::FileNotPrivate: return "installer file " + error.detail + " is not a regular file of this user";
    case UpdateErrorKind::Os: return error.detail;
    case UpdateErrorKind::NotRegistered: return "download state not registered";
  }
  return error.detail;
}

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

std::optional<InstallerKind> installer_kind(std::string_view name) {
  const std::string lower = ascii_lower(name);
  const std::string_view l(lower);
  if (l.ends_with(".exe")) return InstallerKind::Exe;
  if (l.ends_with(".msi")) return InstallerKind::Msi;
  if (l.ends_with(".appimage")) return InstallerKind::AppImage;
  if (l.ends_with(".deb")) return InstallerKind::Deb;
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> decode_chunk_base64(std::string_view data) {
  std::vector<std::uint8_t> out(data.size() / 4 * 3 + 3);
  std::uint8_t* next = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const unsigned char* const end = p + data.size();
  std::uint32_t accumulator = 0;
  unsigned bits = 0;
  while (p < end) {
    // Fast path: four symbols on a byte boundary make three bytes. The special values all have
    // bit 6 set, so one test tells whether all four are symbols.
    if (bits == 0 && end - p >= 4) {
      const std::uint32_t a = kDecodeTable[p[0]], b = kDecodeTable[p[1]], c = kDecodeTable[p[2]],
                          d = kDecodeTable[p[3]];
      if ((a | b | c | d) < 64) {
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        next[0] = static_cast<std::uint8_t>(v >> 16);
        next[1] = static_cast<std::uint8_t>(v >> 8);
        next[2] = static_cast<std::uint8_t>(v);
        next += 3;
        p += 4;
        continue;
      }
    }
    const std::uint8_t value = kDecodeTable[*p++];
    if (value < 64) {
      accumulator = (accumulator << 6) | value;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        *next++ = static_cast<std::uint8_t>(accumulator >> bits);
        accumulator &= (1u << bits) - 1;
      }
    } else if (value == kSkip) {
      continue;
    } else if (value == kEnd) {
      break;
    } else {
      return std::nullopt;
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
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

void delayed_exit_thread(const ExitSteps& steps) {
  steps.sleep(kExitDelay);
  if (steps.request_exit(0)) return;
  // The event loop is gone: nobody else will end the process.
  steps.release_windows();
  steps.end_process(0);
}

void delayed_exit_thread(const shell::ApplicationHandle& app) {
  try {
    delayed_exit_thread(ExitSteps{
        [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
        [&app](int code) { return app.request_exit(code); },
        [&app] { app.release_windows(); },
        [](int code) { end_now(code); },
    });
  } catch (...) {
    // The installer is running; the program must not outlive this thread's purpose.
    end_now(0);
  }
}

void start_delayed_exit(shell::ApplicationHandle app) {
  try {
    std::thread([app = std::move(app)] { delayed_exit_thread(app); }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

Updater::Updater(DownloadState& state, std::filesystem::path folder, EmitProgress emit, AfterStart after_start)
    : state_(state), folder_(std::move(folder)), emit_(std::move(emit)), after_start_(std::move(after_start)) {}

shell::Result<std::string, UpdateError> Updater::begin(std::string_view filename, std::optional<std::uint64_t> total) {
  std::optional<std::string> name = sanitize_installer_name(filename);
  if (!name) return UpdateError{UpdateErrorKind::BadInstallerName, {}};
  if (!installer_kind(*name)) return UpdateError{UpdateErrorKind::UnsupportedKind, {}};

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
    slot = std::move(download);
    return true;
  });
  if (!replaced) return UpdateError{UpdateErrorKind::StatePoisoned, {}};
  return path;
}

shell::Result<std::uint64_t, UpdateError> Updater::chunk(std::string_view data) {
  std::optional<std::vector<std::uint8_t>> bytes = decode_chunk_base64(data);
  if (!bytes) return UpdateError{UpdateErrorKind::BadBase64, {}};

  using Counts = std::pair<std::uint64_t, std::uint64_t>;  // written, total
  auto appended = state_.with_slot([&](std::optional<InstallerDownload>& slot) -> shell::Result<Counts, UpdateError> {
    if (!slot) return UpdateError{UpdateErrorKind::NoDownload, {}};
    auto folder = open_private_folder(slot->folder, false);
    if (!folder) return folder.error();
    auto file = open_in_folder(folder->get(), *slot, O_WRONLY | O_APPEND);
    if (!file) return file.error();
    if (auto written = write_all(file->get(), bytes->data(), bytes->size()); !written) return written.error();
    slot->written += bytes->size();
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
  const InstallerDownload download = *copied.value();
  const std::filesystem::path path = download.path();

  {
    // Start only the file that was checked: a regular file of ours in our private folder, of the
    // size we wrote. Nobody else can change the folder's entries between here and the start.
    auto folder = open_private_folder(download.folder, false);
    if (!folder) {
      if (folder.error().kind == UpdateErrorKind::Os) return UpdateError{UpdateErrorKind::IncompleteDownload, {}};
      return folder.error();
    }
    auto file = open_in_folder(folder->get(), download, O_RDONLY);
    if (!file) {
      if (file.error().kind == UpdateErrorKind::Os) return UpdateError{UpdateErrorKind::IncompleteDownload, {}};
      return file.error();
    }
    struct stat st {};
    if (::fstat(file->get(), &st) != 0 || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) != download.written) {
      return UpdateError{UpdateErrorKind::IncompleteDownload, {}};
    }
    if (download.total != 0 && download.total != download.written) return UpdateError{UpdateErrorKind::SizeMismatch, {}};
    if (installer_kind(download.name) == InstallerKind::AppImage) (void)::fchmod(file->get(), 0755);
  }

  shell::Result<pid_t> started = shell::Error{};
  switch (installer_kind(download.name).value_or(InstallerKind::Deb)) {
    case InstallerKind::Exe:
    case InstallerKind::Msi:
      started = start_process(path.native(), {"/S", "/UPDATE", "/R"}, ChildOutput::Discard, false);
      break;
    case InstallerKind::AppImage:
      started = start_process(path.native(), {}, ChildOutput::Discard, false);
      break;
    case InstallerKind::Deb:
      started = start_process("xdg-open", {path.native()}, ChildOutput::Discard, true);
      break;
  }
  if (!started) return UpdateError{UpdateErrorKind::StartFailed, base::lossy_utf8(started.error().text)};
  reap_when_done(*started);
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

void update_chunk(const shell::Args& args, shell::Resolver& resolver, Updater& updater) {
  auto data = args.required_string("data");
  if (!data) return resolver.reject(data.error());
  auto written = updater.chunk(*data);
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
