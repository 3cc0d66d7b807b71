#pragma once
// The one installer download of the process, shared by the three update commands through the
// shell's managed state.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "shell/result.h"

namespace vexlo {

struct InstallerDownload {
  std::filesystem::path folder;  // the verified update folder
  std::string name;              // the sanitised file name inside it
  std::uint64_t total = 0;       // as the page announced it; 0 = unknown
  std::uint64_t written = 0;     // bytes appended so far
  // Set once the installer has been started from this file: it may be reading it, and the
  // program is about to end, so nothing may write to or replace it any more.
  bool installer_started = false;

  std::filesystem::path path() const { return folder / name; }
};

struct StatePoisoned {};

// A mutex-guarded slot, empty at start. Once an exception has escaped while the lock was held,
// the slot may be half-changed, so it is poisoned for the rest of the process and every later
// access answers StatePoisoned. Any thread.
class DownloadState {
 public:
  template <typename F>
  using SlotResult = std::invoke_result_t<F, std::optional<InstallerDownload>&>;

  // Runs `fn` with the slot, under the lock; answers what `fn` answers.
  template <typename F>
  shell::Result<SlotResult<F>, StatePoisoned> with_slot(F&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (poisoned_) return StatePoisoned{};
    try {
      return std::forward<F>(fn)(slot_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<InstallerDownload> slot_;
};

}  // namespace vexlo
