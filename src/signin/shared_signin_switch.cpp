#include "signin/shared_signin_switch.h"

#include <cstdlib>

#include "base/utf8.h"
#include "base/white_space.h"

namespace signin {

bool shared_signin_enabled() {
  const char* value = std::getenv("VEXLO_SHARED_SIGNIN");
  if (value == nullptr || !base::is_valid_utf8(value)) return true;
  return base::trim_unicode_white_space(value) != "0";
}

}  // namespace signin
