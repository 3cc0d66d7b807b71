#include "main/installer_start.h"

#include <string>

#include "main/child_process.h"

namespace vexlo {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<InstallerKind> installer_kind(std::string_view name) {
  const std::string lower = ascii_lower(name);
  const std::string_view l(lower);
  if (l.ends_with(".exe")) return InstallerKind::Exe;
  if (l.ends_with(".msi")) return InstallerKind::Msi;
  if (l.ends_with(".appimage")) return InstallerKind::AppImage;
  if (l.ends_with(".deb")) return InstallerKind::Deb;
  return std::nullopt;
}

shell::Result<pid_t> start_installer(InstallerKind kind, const std::filesystem::path& path) {
  switch (kind) {
    case InstallerKind::Exe:
    case InstallerKind::Msi:
      return start_process(path.native(), {"/S", "/UPDATE", "/R"}, ChildOutput::Discard, false);
    case InstallerKind::AppImage:
      return start_process(path.native(), {}, ChildOutput::Discard, false);
    case InstallerKind::Deb:
      return start_process("xdg-open", {path.native()}, ChildOutput::Discard, true);
  }
  return shell::Error{};
}

}  // namespace vexlo
