#pragma once
// The pages the shell serves itself from the binary: the one placeholder page.
#include "shell/context.h"

namespace vexlo {

// Any thread. "/index.html" to its brotli-compressed bytes; nothing else.
shell::Assets embedded_assets();

}  // namespace vexlo
