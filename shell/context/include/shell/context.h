#pragma once
// The application context: everything the shell needs to know about the program, built once before
// the shell starts and read-only afterwards (any thread may read it).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/authority.h"

namespace shell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // after '-', empty when none
  std::string build;  // after '+', empty when none
  static std::optional<SemVer> parse(std::string_view text);
  std::string to_string() const;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ConfigRecord {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_folder;
  std::vector<std::string> bundle_icons;
  // Settings the program leaves at the shell's defaults.
  std::optional<std::string> csp;
  std::optional<std::string> development_address;
  bool prototype_freezing = false;
};

// Request path ("/index.html") to brotli-compressed bytes; the shell decompresses on lookup.
class Assets {
 public:
  Assets() = default;
  explicit Assets(std::map<std::string, std::span<const std::uint8_t>> table) : table_(std::move(table)) {}
  // The decompressed bytes, or none when the path is not in the table or does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
  const std::map<std::string, std::span<const std::uint8_t>>& table() const { return table_; }
  // The content type a page at `path` is served with, by its extension.
  static const char* content_type(std::string_view path);

 private:
  std::map<std::string, std::span<const std::uint8_t>> table_;
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The plain page pattern: pages reach the command channel directly, with no isolation layer.
enum class Pattern { PlainPage };

struct ApplicationContext {
  ConfigRecord config;
  Assets assets;
  std::optional<Icon> default_window_icon;
  std::optional<Icon> app_icon;   // none in this program
  std::optional<Icon> tray_icon;  // none in this program
  PackageInfo package_info;
  Pattern pattern = Pattern::PlainPage;
  acl::Authority authority;
  std::vector<std::string> global_api_scripts;
};

// The shell's own global API script (defines the global API object with core.invoke and the event
// functions). Part of the shell so that the configuration can list it.
std::string_view global_api_script();

}  // namespace shell
