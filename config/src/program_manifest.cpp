#include "config/program_manifest.h"

#include <iterator>

namespace config {
namespace {

constexpr std::string_view kCommands[] = {
    "qiro_devtools",
    "qiro_private_window",
    "qiro_set_options",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "vexlo_app_ready",
    "vexlo_gate_open",
    "vexlo_gate_show",
    "vexlo_open_app_window",
    "vexlo_open_window",
    "vexlo_signin_forget",
    "vexlo_signin_forget_here",
    "vexlo_signin_mint",
    "vexlo_signin_share",
    "vexlo_signin_state",
    "vexlo_update_begin",
    "vexlo_update_chunk",
    "vexlo_update_install",
    "vexlo_window_ctl",
};

}  // namespace

std::span<const std::string_view> program_commands() { return kCommands; }

shell::acl::Manifest program_manifest() {
  shell::acl::Manifest manifest;
  for (const std::string_view command : kCommands) {
    auto allow = shell::acl::allow_permission(command);
    auto deny = shell::acl::deny_permission(command);
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  return manifest;
}

}  // namespace config
