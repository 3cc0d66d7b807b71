#pragma once
// The own-page test: is the caller the program's own panel page in the window `main`? Commands
// that act on the user's sign-in or on the main window's gate accept no other caller, whatever
// the access tables grant.
#include <string_view>

#include "shell/window.h"

namespace vexlo {

// Any thread; pure. True when `current_address` is https on the built-in panel address's host
// (ports not compared) and `window_label` is exactly "main".
bool is_own_page_address(std::string_view window_label, std::string_view current_address);

// Any thread (reading the address is delivered on the main thread and waited for). The test for
// a call: the window's page must be the panel and so must the frame that made the call. The
// window's address alone would let any frame embedded in the panel page (a page of another host
// of the maker, which the access tables grant) act as the panel; the caller's own origin, as its
// request carried it, must therefore be https on the panel host too. False when the address
// cannot be read.
bool is_own_page(const shell::Window& window, std::string_view caller_origin);

}  // namespace vexlo
