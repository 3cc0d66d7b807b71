#pragma once
// The shared record's entry in the desktop credential store (the freedesktop Secret Service on
// the session bus). The item is an interface with the maker's other programs: it lives in the
// collection that the alias "default" names, carries the attributes service, username, target
// ("default") and application, and its secret is the record's stored form as text/plain. Reads
// and deletes find it by service, username and target over the whole service, so an item that
// any of those programs wrote is found.
//
// Blocking: every call waits on the session bus, and any of them may wait for the user to answer
// an unlock prompt; an unanswered prompt is given up after 30 s (unlock_prompt.h) and counts as
// dismissed. Any thread; the store itself takes no lock, so callers that write or delete hold the
// device lock.
#include <string>
#include <string_view>
#include <variant>

#include "url/result.h"
#include "store/shared_record.h"

namespace signin {

struct SigninContext;

// The coordinates of the entry.
struct VaultSlot {
  std::string service;  // the credential service name (a build setting)
  std::string user;     // always "shared"
};
VaultSlot vault_slot();

inline constexpr const char* kVaultUser = "shared";
inline constexpr const char* kVaultTarget = "default";
inline constexpr const char* kVaultApplication = "vexlo-shared-signin";

// The store answered, but with an error; `text` is the store's own description. It never holds
// the secret. Callers report "no-vault" and do not show the text.
struct StoreFailure {
  std::string text;
};

struct NoRecord {
  friend bool operator==(NoRecord, NoRecord) = default;
};

// A record; no record (no entry, or an entry whose text is not a valid record); or a store
// failure (no session bus, no Secret Service, a refused unlock, a secret that is not UTF-8
// text, more than one matching item, any D-Bus error). Reading never repairs or deletes.
using ReadRecordResult = std::variant<SharedRecord, NoRecord, StoreFailure>;
ReadRecordResult read_shared_record(const VaultSlot& slot);
// The same through a context; uses only its slot.
ReadRecordResult read_shared_record(const SigninContext& context);

// Writes `text` as the entry's secret: updates the one matching item when there is one,
// otherwise creates it in the default collection (unlocking that first). More than one
// matching item is a failure.
Result<void, StoreFailure> vault_store(const VaultSlot& slot, std::string_view text);

// Deletes the entry: true when an item was removed, false when there was none (also success).
// More than one matching item is a failure.
Result<bool, StoreFailure> vault_delete(const VaultSlot& slot);

}  // namespace signin
