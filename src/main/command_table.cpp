#include "main/command_table.h"

#include <array>

#include "main/gate_commands.h"
#include "main/open_app_window.h"
#include "main/own_page.h"
#include "main/speech_commands.h"
#include "main/update_commands.h"
#include "main/window_commands.h"
#include "signin/signin_commands.h"

namespace vexlo {
namespace {

constexpr auto kCommands = std::to_array<CommandRow>({
    {"vexlo_gate_open", CommandKind::Sync, gate_show_command},
    {"vexlo_gate_show", CommandKind::Sync, gate_show_command},
    {"vexlo_app_ready", CommandKind::Sync, app_ready_command},
    {"vexlo_open_app_window", CommandKind::Sync, open_app_window_command},
    {"tts_stop", CommandKind::Sync, tts_stop_command},
    {"tts_speak", CommandKind::Sync, tts_speak_command},
    {"tts_available", CommandKind::Sync, tts_available_command},
    {"vexlo_window_ctl", CommandKind::Async, window_ctl_command},
    {"vexlo_open_window", CommandKind::Async, open_window_command},
    {"vexlo_update_begin", CommandKind::Sync, update_begin_command},
    {"vexlo_update_chunk", CommandKind::Sync, update_chunk_command},
    {"vexlo_update_install", CommandKind::Sync, update_install_command},
    // The sign-in commands trust only the panel page of window `main`: they get the own-page test.
    {"vexlo_signin_state", CommandKind::Sync, [](shell::CommandCall& i) { signin::signin_state_command(i, is_own_page); }},
    {"vexlo_signin_mint", CommandKind::Async, [](shell::CommandCall& i) { signin::signin_mint_command(i, is_own_page); }},
    {"vexlo_signin_share", CommandKind::Async, [](shell::CommandCall& i) { signin::signin_share_command(i, is_own_page); }},
    {"vexlo_signin_forget", CommandKind::Async,
     [](shell::CommandCall& i) { signin::signin_forget_command(i, is_own_page); }},
    {"vexlo_signin_forget_here", CommandKind::Async,
     [](shell::CommandCall& i) { signin::signin_forget_here_command(i, is_own_page); }},
});

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

const CommandRow* find_command(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace vexlo
