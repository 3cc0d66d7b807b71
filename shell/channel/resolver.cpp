// The one-shot answer of a page command.
#include <atomic>
#include <cstdio>
#include <exception>

#include "shell/command_call.h"

namespace shell {

struct Resolver::State {
  State(std::string c, Deliver d) : command(std::move(c)), deliver(std::move(d)) {}
  std::string command;
  Deliver deliver;
  std::atomic<bool> answered{false};
};

namespace {

// Invalid UTF-8 in a string of the answer becomes U+FFFD rather than an exception: an answer
// must always reach the page.
std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The first caller wins; every later answer (another thread, a second call) is ignored.
void settle(std::string_view command, std::atomic<bool>& answered, const Resolver::Deliver& deliver, bool ok,
            std::string text) noexcept {
  if (answered.exchange(true, std::memory_order_acq_rel)) return;
  if (!deliver) return;
  try {
    deliver(ok, std::move(text));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command %.*s: its answer could not be delivered: %s\n", static_cast<int>(command.size()),
                 command.data(), e.what());
  } catch (...) {
    std::fprintf(stderr, "command %.*s: its answer could not be delivered\n", static_cast<int>(command.size()),
                 command.data());
  }
}

std::string dropped_text(std::string_view command) {
  std::string out = "command ";
  out.append(command).append(" ended without an answer");
  return out;
}

}  // namespace

Resolver::Resolver(std::string command, Deliver deliver)
    : state_(std::make_shared<State>(std::move(command), std::move(deliver))) {}

Resolver::Resolver(Resolver&& other) noexcept = default;

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    // The call this resolver held is abandoned: settle it like a destroyed resolver would.
    Resolver dropped(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

Resolver::~Resolver() {
  if (!state_ || state_->answered.load(std::memory_order_acquire)) return;
  // A handler that dropped its call must not leave the page's promise pending forever.
  std::string text;
  try {
    text = to_json_text(Json(dropped_text(state_->command)));
  } catch (...) {
    text = "\"command ended without an answer\"";
  }
  settle(state_->command, state_->answered, state_->deliver, false, std::move(text));
}

void Resolver::resolve(const Json& value) {
  if (!state_ || state_->answered.load(std::memory_order_acquire)) return;
  settle(state_->command, state_->answered, state_->deliver, true, to_json_text(value));
}

void Resolver::reject(const Json& error) {
  if (!state_ || state_->answered.load(std::memory_order_acquire)) return;
  settle(state_->command, state_->answered, state_->deliver, false, to_json_text(error));
}

bool Resolver::answered() const { return state_ && state_->answered.load(std::memory_order_acquire); }

}  // namespace shell
