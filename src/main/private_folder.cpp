#include "main/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/utf8.h"

namespace vexlo {

namespace {

bool is_private_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

}  // namespace

std::string display_path(const std::filesystem::path& path) { return base::lossy_utf8(path.native()); }

// Another local user can create the name in the shared temporary directory before us, or replace
// it with a link; then nothing is written.
shell::Result<base::UniqueFd, UpdateError> open_private_folder(const std::filesystem::path& folder, bool create) {
  if (create) {
    if (folder.has_parent_path()) {
      std::error_code ec;
      std::filesystem::create_directories(folder.parent_path(), ec);
      if (ec) return os_error(ec.value());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  }
  base::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

// O_NONBLOCK keeps a planted FIFO from blocking the event loop; it changes nothing for a regular
// file.
shell::Result<base::UniqueFd, UpdateError> open_in_folder(int dirfd, const InstallerDownload& download, int flags,
                                                    mode_t mode) {
  base::UniqueFd fd(::openat(dirfd, download.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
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

}  // namespace vexlo
