#pragma once
// Readable failure messages for records in the tests.
#include <ostream>

#include "store/shared_record.h"

namespace signin {

inline void PrintTo(const SharedRecord& r, std::ostream* os) {
  *os << "{v=" << static_cast<int>(r.v) << " user_id=" << r.user_id << " refresh_token(" << r.refresh_token.size()
      << " bytes) updated_at=" << r.updated_at << "}";
}

}  // namespace signin
