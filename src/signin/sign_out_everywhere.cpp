#include "signin/sign_out_everywhere.h"

#include <utility>
#include <variant>

namespace signin {

std::string_view sign_out_error_word(SignOutError error) {
  switch (error) {
    case SignOutError::Busy: return "busy";
    case SignOutError::NoVault: return "no-vault";
  }
  return "no-vault";
}

Result<bool, SignOutError> sign_out_everywhere(SigninSteps& steps) {
  if (!steps.take_lock()) return SignOutError::Busy;
  HeldLock held(steps);

  const ReadRecordResult read = steps.read_record();
  if (std::holds_alternative<StoreFailure>(read)) return SignOutError::NoVault;
  const auto* record = std::get_if<SharedRecord>(&read);
  // A holder whose lock another program took over signs nobody out: the entry may already be
  // that program's new sign-in.
  if (!steps.lock_still_held()) return SignOutError::Busy;
  if (record != nullptr) {
    steps.logout(record->refresh_token);
    if (!steps.lock_still_held()) return SignOutError::Busy;
  }

  // Also when nothing valid was read: an unreadable entry is no use to this program and goes too.
  auto removed = steps.delete_record();
  if (!removed) return SignOutError::NoVault;

  // The stamp tells the other programs that a shared sign-in ended. An entry that this program
  // cannot read (a newer program's format) was still their sign-in, so removing it is announced
  // too; only an entry that was really absent leaves nothing for them to drop, and a stamp would
  // then just throw their pages back to the wall.
  if (record != nullptr || removed.value()) steps.write_stamp();
  return record != nullptr;
}

Result<bool, SignOutError> sign_out_everywhere(SigninContext context) {
  ContextSteps steps(std::move(context));
  return sign_out_everywhere(steps);
}

}  // namespace signin
