#pragma once
// A real application under the test's own display, driven from a test thread.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "shell/application.h"
#include "shell/context.h"
#include "shell/window.h"
#include "tests/shell/window/page_script.h"

namespace shell_test {

using namespace std::chrono_literals;

// Pages of the test asset table (stored brotli-compressed, as the program's are).
inline constexpr const char* kIndexPage = "<!doctype html><title>shell test page</title><body>served</body>";
inline constexpr const char* kFramePage = "<!doctype html><title>frame</title><body>frame</body>";

// Marks every frame it runs in; given to the context as its global API script.
inline constexpr const char* kAllFramesScript = "window.__shellAll = (window.__shellAll || 0) + 1;";

shell::ApplicationContext test_context();

enum class Driver { MainThread, Worker };
const char* driver_name(Driver driver);
inline void PrintTo(Driver driver, std::ostream* out) { *out << driver_name(driver); }

// Builds the app and runs it. Once the loop is ready, `body` runs with the app's handle on the main
// thread (inside the start-up hook) or on a thread of its own; it ends the loop with
// request_exit(), or lets the last window close. A watchdog ends a run that hangs with code 99.
// Answers run()'s code.
int run_app(Driver driver, std::function<void(shell::ApplicationHandle)> body, shell::ApplicationContext context = test_context());

// Any thread but the main one. Runs `condition` on the main thread until it holds or `within` has
// passed; answers whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 15s);

// Any thread but the main one. Waits until the page at `url` has finished loading.
bool loaded(const shell::Window& window, const std::string& url);

// Main thread. The web view's allocation: the window's inner size in logical pixels.
shell::LogicalSize inner_size(const shell::Window& window);

}  // namespace shell_test
