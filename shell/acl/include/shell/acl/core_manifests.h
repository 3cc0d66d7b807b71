#pragma once
// The shell's own permission manifests, derived from the core command rows: one per group, and
// `core`, whose default set gathers the groups' defaults.
#include "shell/acl/manifest.h"

namespace shell::acl {

// "core" (no permissions, default set = the group defaults in kCoreDefaultOrder) and every
// "core:<group>": an allow- and a deny- permission for each of the group's rows, and a default
// set of the allow- permissions of its rows in the default set, in row order.
// Thread-safety: pure function; any thread.
ManifestMap core_manifests();

}  // namespace shell::acl
