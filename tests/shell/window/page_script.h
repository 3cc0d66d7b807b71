#pragma once
// Scripts run in a real window's page from a test thread, their values answered as JSON text.
#include <chrono>
#include <string>

#include "shell/window.h"

namespace shell_test {

// Any thread but the main one. Evaluates `script` in the top frame of the window's page and
// answers the value as JSON text ("undefined" for none), or the script's error.
shell::Result<std::string> evaluate(const shell::Window& window, const std::string& script);

// Any thread but the main one. Runs `body` as an async function in the page's top frame and
// answers its value as JSON text (a promise it returns is awaited), or the script's error; gives
// up after `within`.
shell::Result<std::string> run_async(const shell::Window& window, const std::string& body,
                                     std::chrono::milliseconds within = std::chrono::seconds(20));

}  // namespace shell_test
