#pragma once
#include "base/result.h"

namespace signin {
using base::Result;
}  // namespace signin
