#pragma once
// Unlocking Secret Service objects through the service's prompt, with a bound on the wait.
//
// A locked login collection makes the service answer an unlock with a prompt that waits for the
// user; libsecret's blocking calls wait on it for as long as nobody answers, and cancelling them
// makes libsecret send the prompt's Dismiss, which the desktop keyring of Debian 12
// (gnome-keyring 42) answers by aborting, taking every secret of the session with it. So the
// unlock runs here instead, on a bus connection of its own, and once the deadline passes the
// wait just ends: the connection is closed without a Dismiss and the unlock counts as a
// dismissed prompt. The prompt may stay on screen; answered later, it still unlocks the
// collection for the next call.
//
// Blocking: up to the deadline plus a few bus round trips. Any thread.
#include <chrono>
#include <string>
#include <vector>

#include "store/vault.h"
#include "url/result.h"

namespace signin {

// What an unanswered unlock prompt gets before it counts as dismissed.
inline constexpr std::chrono::seconds kUnlockPromptDeadline{30};

// Asks the Secret Service on the session bus to unlock the objects (collections or items, by
// D-Bus object path). Success when they are unlocked, with or without a prompt; a store failure
// when the prompt was dismissed, was not answered within `deadline`, or the bus failed.
Result<void, StoreFailure> unlock_with_prompt(const std::vector<std::string>& object_paths,
                                              std::chrono::milliseconds deadline = kUnlockPromptDeadline);

}  // namespace signin
