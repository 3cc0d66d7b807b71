#include "main/configuration_thread.h"

#include <pthread.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "config/build_context.h"
#include "main/fatal.h"

namespace vexlo {
namespace {

struct Job {
  shell::Assets assets;
  std::optional<shell::ApplicationContext> context;
  std::string failure;
};

void* run_build(void* data) {
  auto* job = static_cast<Job*>(data);
  // Nothing may unwind out of a thread start routine; a failure is carried back as text.
  try {
    auto built = config::build_context(std::move(job->assets));
    if (built) {
      job->context.emplace(std::move(built).value());
    } else {
      job->failure = built.error().text;
    }
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// pthread attributes, released on every path.
class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = ::pthread_attr_init(&attr_) == 0; }
  ~ThreadAttributes() {
    if (ok_) ::pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_{};
  bool ok_ = false;
};

}  // namespace

shell::ApplicationContext build_context_on_configuration_thread(shell::Assets assets) {
  Job job{std::move(assets), std::nullopt, {}};
  ThreadAttributes attributes;
  pthread_t thread{};
  if (!attributes.ok() || ::pthread_attr_setstacksize(attributes.get(), kConfigurationStackBytes) != 0 ||
      ::pthread_create(&thread, attributes.get(), run_build, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  ::pthread_join(thread, nullptr);
  if (!job.context) {
    fatal("the generated configuration failed during its creation: " + job.failure);
  }
  return std::move(*job.context);
}

}  // namespace vexlo
