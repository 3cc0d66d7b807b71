#include "main/start_address.h"

#include "base/utf8.h"
#include "build_settings.h"
#include "weburl/url.h"

namespace vexlo {

std::string start_address(std::optional<std::string_view> argument1) {
  const std::string builtin(build_settings::kBuiltinPanelAddress);
  if (!argument1 || !base::is_valid_utf8(*argument1)) return builtin;
  const auto candidate = weburl::parse(*argument1);
  const auto panel = weburl::parse(build_settings::kBuiltinPanelAddress);
  if (!candidate || !panel) return builtin;
  if (candidate->scheme() != "https" || !candidate->has_host()) return builtin;
  if (candidate->hostname() != panel->hostname()) return builtin;
  // As typed, not as the parser would write it: the page compares it with what the user gave.
  return std::string(*argument1);
}

std::string start_address(int argc, const char* const* argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return start_address(std::nullopt);
  return start_address(std::string_view(argv[1]));
}

}  // namespace vexlo
