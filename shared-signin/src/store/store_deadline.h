#pragma once
// A time limit on one credential-store operation. A search, write or delete that meets a locked
// collection makes the Secret Service ask the user to unlock it, and libsecret's blocking calls
// wait on that prompt for as long as nobody answers. An operation under a StoreDeadline has its
// cancellable cancelled once the limit passes: libsecret then dismisses the prompt, and the call
// fails as a dismissed prompt does, so no caller (the start-up decision on the main thread, a
// command-line mode, a page command's job) waits without bound.
#include <chrono>
#include <memory>

typedef struct _GCancellable GCancellable;

namespace signin {

// What an unanswered unlock prompt gets before it counts as dismissed.
inline constexpr std::chrono::seconds kStoreDeadline{30};

class StoreDeadline {
 public:
  // Starts the clock (a timer thread). Any thread.
  explicit StoreDeadline(std::chrono::milliseconds limit = kStoreDeadline);
  StoreDeadline(const StoreDeadline&) = delete;
  StoreDeadline& operator=(const StoreDeadline&) = delete;
  // Stops the clock; waits for the timer thread, which ends at once unless the limit passed.
  ~StoreDeadline();

  // Hand it to every blocking call of the operation. Owned by the deadline.
  GCancellable* cancellable() const;
  // True once the limit passed and the cancellable was cancelled.
  bool passed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace signin
