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
  if (record != nullptr) steps.logout(record->refresh_token);

  // Also when nothing valid was read: an unreadable entry is no use to anyone and goes too.
  if (!steps.delete_record()) return SignOutError::NoVault;

  // The stamp tells the other programs that a shared sign-in ended; with none present there is
  // nothing for them to drop, and a stamp would only throw their pages back to the wall.
  if (record != nullptr) steps.write_stamp();
  return record != nullptr;
}

Result<bool, SignOutError> sign_out_everywhere(SigninContext context) {
  ContextSteps steps(std::move(context));
  return sign_out_everywhere(steps);
}

}  // namespace signin
