#pragma once
// How an installer is started, by the kind its name tells.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/result.h"

namespace vexlo {

enum class InstallerKind { Exe, Msi, AppImage, Deb };
// Any thread. By the end of the ASCII-lower-cased name.
std::optional<InstallerKind> installer_kind(std::string_view name);

// Any thread. Starts the installer at `path` the way its kind wants, its output discarded: an .exe
// or .msi with the silent-update arguments, an AppImage directly, a .deb through xdg-open.
// Answers the child's pid, or the start failure's display text. Nobody reaps the child yet.
shell::Result<pid_t> start_installer(InstallerKind kind, const std::filesystem::path& path);

}  // namespace vexlo
