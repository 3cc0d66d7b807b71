#pragma once
// Building the application context on a thread of its own with an 8 MiB stack: the build is deep
// (manifests, patterns, the capability) and must not depend on how large the main thread's stack
// happens to be.
#include <cstddef>

#include "shell/context.h"

namespace vexlo {

inline constexpr std::size_t kConfigurationStackBytes = 8 * 1024 * 1024;

// Main thread, before the shell is built; blocks until the configuration thread has finished.
// Answers the built context. Ends the process with status 101 when the thread cannot be started
// ("unable to create thread with 8MiB stack") or when the build fails on it (one line saying so).
shell::ApplicationContext build_context_on_configuration_thread(shell::Assets assets);

}  // namespace vexlo
