#include "main/detached_process.h"

#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>


extern char** environ;

namespace vexlo {
namespace {

// posix_spawn attributes, released on every path.
class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

void on_child_exit(GPid pid, gint /*status*/, gpointer /*data*/) { g_spawn_close_pid(pid); }

}  // namespace

shell::Result<int> spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  if (!attributes.ok()) return shell::Error{g_strerror(ENOMEM)};
  // The child starts with a clean signal state, whatever this thread had blocked or ignored.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
  if (rc != 0) return shell::Error{g_strerror(rc)};
  g_child_watch_add(pid, on_child_exit, nullptr);
  return static_cast<int>(pid);
}

}  // namespace vexlo
