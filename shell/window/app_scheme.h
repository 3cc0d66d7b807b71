#pragma once
// The app-local scheme: pages of the embedded asset table, at app://localhost/<path>.
#include "shell/context.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell::detail {

// Main thread, once per web context, before any web view exists. Serves `assets` (a copy is kept
// for as long as the context lives) and marks the scheme secure.
void register_app_scheme(WebKitWebContext* context, const Assets& assets);

}  // namespace shell::detail
