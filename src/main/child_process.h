#pragma once
// Starting programs without a shell: the speech client, installers and a second instance of this
// program. Arguments reach the child whole; nothing is ever parsed by a shell.
#include <sys/types.h>

#include <string>
#include <vector>

#include "shell/result.h"

namespace vexlo {

enum class ChildOutput {
  Inherit,   // standard output and error as the program's own
  Discard,   // standard output and error to /dev/null
};

// Any thread. The display text of an operating-system error number.
std::string os_error_text(int error_number);

// Any thread. Starts `program` with `args` (argv[0] is `program`), standard input inherited, the
// signal mask emptied and every signal at its default. `search_path`: look the program up on PATH
// when it holds no '/'. Answers the child's pid, or the start failure's display text.
shell::Result<pid_t> start_process(const std::string& program, const std::vector<std::string>& args,
                                   ChildOutput output, bool search_path);

// Any thread. Waits for `pid` to end; answers its wait status, or the failure's display text.
shell::Result<int> wait_process(pid_t pid);

// Any thread; never blocks. Reaps `pid` whenever it ends (a GLib child watch on the default main
// context), for children that nobody waits for.
void reap_when_done(pid_t pid);

// Any thread. Starts `program` (a path, not looked up on PATH) with `arguments`, inheriting the
// environment and the standard streams, and reaps it when it ends; nothing else waits for it.
// Answers the child's process id, or the start failure's display text.
shell::Result<int> spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vexlo
