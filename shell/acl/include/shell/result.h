#pragma once
// The shell's errors are the base library's: a value with the display text a page or a log sees.
#include "base/result.h"

namespace shell {
using base::Error;
using base::make_error;
using base::Result;
}  // namespace shell
