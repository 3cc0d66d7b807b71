#pragma once
// The shared sign-in as the start-up hook sees it: the on/off switch, the start decision (which
// address window `main` opens first) and the checks that notice a sign-out made elsewhere.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "signin/shared_signin_switch.h"
#include "signin/signed_out_watcher.h"
#include "signin/signin_steps.h"

namespace signin {

// Why the program starts with the page's own sign-in rather than a hand-off.
enum class StartReason : std::uint8_t {
  NoRecord = 0,  // "no-record"
  Refused = 1,   // "refused"
  Offline = 2,   // "offline"
  Busy = 3,      // "busy"
  NoVault = 4,   // "no-vault"
};

// Any thread; pure.
std::string_view start_reason_word(StartReason reason);

struct StartOff {};
struct StartHandOff {
  std::string session_address;  // carries a one-time ticket: never logged
};
struct StartOwnSignIn {
  StartReason reason;
};
using StartDecision = std::variant<StartOff, StartHandOff, StartOwnSignIn>;

// Any thread; pure. The address window `main` loads: the session address of a hand-off, the
// start address otherwise.
std::string page_address(const StartDecision& decision, std::string_view start_address);

// Any thread; pure. The text of the decision's one log line (without the log prefix).
std::string start_log_text(const StartDecision& decision);

// The thread that owns `steps`; blocks. The decision with shared sign-in on: puts the sign-out
// stamp into `seen` (by exchange, before the lock), then under the device lock reads the shared
// record, refreshes and stores the rotated record, and mints a hand-off ticket. Only a refusal
// by the server deletes the record; a lock that was taken over meanwhile is Busy, and nothing is
// stored or deleted after that. The lock is released before it returns, on every path.
StartDecision decide_start(std::string_view start_address, SigninSteps& steps, std::atomic<std::int64_t>& seen);

// Main thread, inside the start-up hook before the main window exists; blocks for up to 3 s for
// the lock plus two HTTP calls. Reads the switch, makes the decision with a fresh sign-in
// context, writes its one log line and answers the page address.
std::string start_decision(std::string_view start_address);

}  // namespace signin
