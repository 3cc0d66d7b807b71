#pragma once
// The one switch that turns the whole shared sign-in off for this program: VEXLO_SHARED_SIGNIN.

namespace signin {

// Any thread; reads the environment fresh on every call (nothing is cached). Off only when
// VEXLO_SHARED_SIGNIN, with Unicode White_Space trimmed from both ends, is exactly "0"; unset,
// not valid UTF-8, or anything else ("", "00", "false", " 1 ") is on.
bool shared_signin_enabled();

}  // namespace signin
