#pragma once
// The five sign-in page commands. The dispatcher routes them; each body answers its call once.
// Only the program's own panel page in window `main` may use them: the caller hands in its
// own-page test (the dispatcher's), since this library knows nothing of the program's windows.
//
// Threads: vexlo_signin_state runs on the main thread inside the dispatcher and blocks it for
// one credential-store read. The other four run as tasks on the async runtime's workers; each
// waits there for its job on the blocking pool.
#include <string_view>

#include "shell/command_call.h"
#include "shell/window.h"
#include "signin/signin_jobs.h"

namespace signin {

using OwnPageTest = bool (*)(const shell::Window& window, std::string_view caller_origin);

// Async runtime worker. vexlo_signin_mint {access}: true when the shared record was written,
// false when shared sign-in is off; rejects "no", "worker", "bad-token", "busy", "refused",
// "unavailable", "bad-reply", "no-vault".
void signin_mint_command(shell::CommandCall& invoke, OwnPageTest own_page);
// Async runtime worker. vexlo_signin_share {ticket}: as mint, with "bad-ticket".
void signin_share_command(shell::CommandCall& invoke, OwnPageTest own_page);
// Main thread. vexlo_signin_state: {"signed_in": bool}; rejects "no".
void signin_state_command(shell::CommandCall& invoke, OwnPageTest own_page);
// Async runtime worker. vexlo_signin_forget: true when a record was removed, else false (also
// with shared sign-in off); rejects "no", "worker", "busy", "no-vault".
void signin_forget_command(shell::CommandCall& invoke, OwnPageTest own_page);
// Async runtime worker. vexlo_signin_forget_here: as forget, then clears the calling web view's
// website data and navigates it to the panel address (also with shared sign-in off).
void signin_forget_here_command(shell::CommandCall& invoke, OwnPageTest own_page);

// Any thread but the blocking pool's; waits for the job. With shared sign-in off answers false
// and runs nothing; otherwise runs the forget job on the blocking pool. A job that cannot be
// joined (it threw, or the pool dropped it) answers Worker.
JobResult run_signin_blocking();

}  // namespace signin
