#pragma once
// The failures of the installer update and the texts the page receives for them.
#include <string>

namespace vexlo {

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
  InstallerStarted,
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string detail;
};

// Any thread. The text the page receives for `error`.
std::string update_error_text(const UpdateError& error);

// Any thread. An Os error with the message of `error_number`.
UpdateError os_error(int error_number);

}  // namespace vexlo
