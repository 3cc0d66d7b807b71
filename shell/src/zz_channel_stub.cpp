// TEMPORARY stand-in for the command channel, built only while shell/src/channel.cpp does not exist
// (see shell/CMakeLists.txt), so that the window layer links and can be tested on its own. It
// registers no scheme, delivers no event and answers every call with a rejection.
#include <string>
#include <utility>

#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/src/internal.h"

namespace shell {

std::string_view global_api_script() { return ""; }

Args::Args(std::string command, Json object) : command_(std::move(command)), json_(std::move(object)) {}
Args::Args(std::string command, std::vector<std::uint8_t> bytes)
    : command_(std::move(command)), bytes_(std::move(bytes)), is_bytes_(true) {}

namespace {
Error unavailable() { return Error{"the command channel is not built"}; }
}  // namespace

Result<std::string> Args::required_string(std::string_view) const { return unavailable(); }
Result<std::optional<std::string>> Args::optional_string(std::string_view) const { return unavailable(); }
Result<std::optional<double>> Args::optional_f64(std::string_view) const { return unavailable(); }
Result<std::optional<float>> Args::optional_f32(std::string_view) const { return unavailable(); }
Result<std::optional<std::uint64_t>> Args::optional_u64(std::string_view) const { return unavailable(); }

struct Resolver::State {
  std::string command;
  Deliver deliver;
  bool answered = false;
};

Resolver::Resolver(std::string command, Deliver deliver)
    : state_(std::make_shared<State>(State{std::move(command), std::move(deliver), false})) {}
Resolver::Resolver(Resolver&&) noexcept = default;
Resolver& Resolver::operator=(Resolver&&) noexcept = default;
Resolver::~Resolver() {
  if (state_ && !state_->answered && state_->deliver) state_->deliver(false, "\"the command was not answered\"");
}

void Resolver::resolve(const Json& value) {
  if (!state_ || state_->answered) return;
  state_->answered = true;
  if (state_->deliver) state_->deliver(true, value.dump());
}

void Resolver::reject(const Json& error) {
  if (!state_ || state_->answered) return;
  state_->answered = true;
  if (state_->deliver) state_->deliver(false, error.dump());
}

bool Resolver::answered() const { return state_ && state_->answered; }

namespace detail {
void install_channel(WebKitWebContext*, AppCore&) {}
void deliver_event(AppCore&, std::string_view, const std::string&) {}
}  // namespace detail

}  // namespace shell
