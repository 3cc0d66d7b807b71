#include "signin/signin_commands.h"

#include <future>
#include <utility>
#include <variant>

#include "build_settings.h"
#include "shell/runtime.h"
#include "signin/shared_signin_switch.h"
#include "signin/signin_log.h"
#include "store/signin_context.h"
#include "store/signin_dir.h"
#include "store/signout_stamp.h"
#include "store/vault.h"

namespace signin {
namespace {

// Waits for a job of the blocking pool; anything that escaped it becomes the join failure.
template <typename Job>
JobResult join_blocking(Job&& job) {
  try {
    return shell::Runtime::get().run_blocking(std::forward<Job>(job)).get();
  } catch (...) {
    return Outcome::Worker;
  }
}

void answer(shell::Resolver& resolver, const JobResult& result) {
  if (result) {
    resolver.resolve(shell::Json(result.value()));
  } else {
    resolver.reject(outcome_word(result.error()));
  }
}

// Shared by mint and share: read the one text argument, check the caller and the switch, then
// run the job on the blocking pool.
template <typename Job>
void run_record_command(shell::CommandCall& invoke, OwnPageTest own_page, std::string_view key, Job job) {
  auto value = invoke.args.required_string(key);
  if (!value) {
    invoke.resolver.reject(value.error());
    return;
  }
  if (!own_page(invoke.window, invoke.origin)) {
    invoke.resolver.reject(outcome_word(Outcome::NotOwnPage));
    return;
  }
  if (!shared_signin_enabled()) {
    invoke.resolver.resolve(shell::Json(false));
    return;
  }
  const std::filesystem::path dir = signin_dir();
  answer(invoke.resolver, join_blocking([dir, text = std::move(value.value()), job] { return job(dir, text); }));
}

}  // namespace

JobResult run_signin_blocking() {
  if (!shared_signin_enabled()) return false;
  const std::filesystem::path dir = signin_dir();
  return join_blocking([dir] { return run_forget_job(dir); });
}

void signin_mint_command(shell::CommandCall& invoke, OwnPageTest own_page) {
  run_record_command(invoke, own_page, "access", &run_mint_job);
}

void signin_share_command(shell::CommandCall& invoke, OwnPageTest own_page) {
  run_record_command(invoke, own_page, "ticket", &run_adopt_job);
}

void signin_state_command(shell::CommandCall& invoke, OwnPageTest own_page) {
  if (!own_page(invoke.window, invoke.origin)) {
    invoke.resolver.reject(outcome_word(Outcome::NotOwnPage));
    return;
  }
  bool signed_in = false;
  if (shared_signin_enabled()) {
    // Reading takes no lock; a concurrent write by another program shows either before or after.
    const SigninContext context = make_signin_context();
    signed_in = std::holds_alternative<SharedRecord>(read_shared_record(context));
  }
  invoke.resolver.resolve(shell::Json::object({{"signed_in", signed_in}}));
}

void signin_forget_command(shell::CommandCall& invoke, OwnPageTest own_page) {
  if (!own_page(invoke.window, invoke.origin)) {
    invoke.resolver.reject(outcome_word(Outcome::NotOwnPage));
    return;
  }
  answer(invoke.resolver, run_signin_blocking());
}

void signin_forget_here_command(shell::CommandCall& invoke, OwnPageTest own_page) {
  if (!own_page(invoke.window, invoke.origin)) {
    invoke.resolver.reject(outcome_word(Outcome::NotOwnPage));
    return;
  }
  const JobResult result = run_signin_blocking();
  if (!result) {
    answer(invoke.resolver, result);
    return;
  }
  // The stamp this sign-out just wrote is ours: this program's own watcher must not take it for
  // a sign-out elsewhere and clear the page a second time.
  seen_signed_out_at.exchange(read_signed_out_at(signin_dir()));
  signin_log("forget: this app clears its cookies now");
  (void)invoke.window.clear_all_browsing_data();
  (void)invoke.window.navigate(build_settings::kBuiltinPanelAddress);
  answer(invoke.resolver, result);
}

}  // namespace signin
