#pragma once
// The program's built-in configuration, assembled into the shell's application context.
#include "shell/context.h"
#include "shell/result.h"

namespace config {

// Builds the whole context: identity, package info, default window icon, the embedded assets
// given, the permission manifests and the capability, the global API script list. Fails only when
// a built-in value does not parse (the version, a URL pattern, a permission reference), with the
// parser's text: the caller prints it and exits with status 101.
// Thread-safety: any thread; program entry calls it once on the configuration thread.
shell::Result<shell::ApplicationContext> build_context(shell::Assets assets);

}  // namespace config
