#pragma once
// Test builds only (VEXLO_SHELL_TEST_TRUST is defined by the build when a test certificate is
// configured): a release build has neither this function nor any call of it.
#ifdef VEXLO_SHELL_TEST_TRUST
#include "shell/result.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell::detail {

// Main thread, before any web view exists. Lets the web views accept the configured test
// certificate for every DNS name it lists.
Result<void> trust_test_certificate(WebKitWebContext* context);

}  // namespace shell::detail
#endif
