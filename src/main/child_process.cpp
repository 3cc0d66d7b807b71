#include "main/child_process.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vexlo {
namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace

std::string os_error_text(int error_number) { return g_strerror(error_number); }

shell::Result<pid_t> start_process(const std::string& program, const std::vector<std::string>& args,
                                   ChildOutput output, bool search_path) {
  // A NUL inside an argument would silently cut it short at exec; refuse instead.
  if (program.find('\0') != std::string::npos) return shell::Error{"the program name holds a NUL byte"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return shell::Error{"an argument holds a NUL byte"};
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  SpawnActions actions;
  if (output == ChildOutput::Discard) {
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
  }
  // The child starts from a clean signal state whatever the toolkit did to this thread's mask
  // or to any signal's disposition.
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = search_path ? posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ)
                             : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc != 0) return shell::Error{os_error_text(rc)};
  return pid;
}

shell::Result<int> wait_process(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return shell::Error{os_error_text(errno)};
  }
  return status;
}

void reap_when_done(pid_t pid) {
  // GLib reaps the child when SIGCHLD arrives; the callback has nothing left to do.
  g_child_watch_add(pid, [](GPid, gint, gpointer) {}, nullptr);
}

shell::Result<int> spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  auto pid = start_process(program, arguments, ChildOutput::Inherit, false);
  if (!pid) return pid.error();
  reap_when_done(*pid);
  return static_cast<int>(*pid);
}

}  // namespace vexlo
