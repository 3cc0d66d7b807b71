#pragma once
// The error texts that pages see from the commands of this folder, written once.
#include <string_view>

namespace vexlo::command_errors {

inline constexpr std::string_view kGateNotOwnPage = "gate: not the application's own page";
inline constexpr std::string_view kReadyNotOwnPage = "ready: not the application's own page";
inline constexpr std::string_view kNoPanelAddress = "vexlo_open_app_window: no panel address";
inline constexpr std::string_view kBadAddress = "bad address";
inline constexpr std::string_view kForeignHost = "foreign host refused";
// A sync body that threw: the call still gets an answer, never a hang.
inline constexpr std::string_view kInternal = "internal error";

}  // namespace vexlo::command_errors
