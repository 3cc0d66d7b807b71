#include "main/update_error.h"

#include "main/child_process.h"

namespace vexlo {

UpdateError os_error(int error_number) { return {UpdateErrorKind::Os, os_error_text(error_number)}; }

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
    case UpdateErrorKind::InstallerStarted: return "the installer has already been started";
  }
  return error.detail;
}

}  // namespace vexlo
