#pragma once

#include <gtk/gtk.h>

namespace shell_test {

// The window manager handles the requests of all its clients in the order the X server took
// them. These let a test wait until it has handled everything sent before: ask it for a
// window's frame extents, which it answers by setting a property on that window, managed or not.

// Main thread.
void ask_window_manager(GtkWindow* window);

// Main thread. Whether the window manager has answered the last ask_window_manager.
bool window_manager_answered(GtkWindow* window);

}  // namespace shell_test
