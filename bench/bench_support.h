#pragma once
// What the benchmarks share: this process's memory figures, and a window of the real shell with a
// bench page whose commands the access check grants to it.
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include "shell/application.h"
#include "shell/context.h"
#include "tests/shell/window/page_script.h"

namespace bench_support {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
inline long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n + 1, nullptr, 10);
  }
  return -1;
}

// Writing 5 to clear_refs resets VmHWM to the current resident size.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The middle value (the upper one of an even count), 0 for none.
template <class T>
T median(std::vector<T> values) {
  if (values.empty()) return T{};
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// "64 KiB", "4 MiB".
inline std::string size_name(std::size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

// What `run` answers when it runs in a child process of its own (so that its peak memory, or the
// shell it starts, is its own), or `failed` when the child gives no answer.
template <class T, class Run>
T in_child(Run run, T failed) {
  static_assert(std::is_trivially_copyable_v<T>, "the answer crosses a pipe as bytes");
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return failed;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const T answer = run();
    (void)!::write(pipe_fds[1], &answer, sizeof answer);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  T answer = failed;
  if (pid < 0 || ::read(pipe_fds[0], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) answer = failed;
  ::close(pipe_fds[0]);
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  return answer;
}

inline constexpr const char* kPage = "app://localhost/index.html";

// The shell's context for a bench whose page (on the app scheme, in window "main") may call
// `commands`.
inline shell::ApplicationContext context_granting(const char* product, std::initializer_list<const char*> commands) {
  shell::ApplicationContext context;
  context.config.product_name = product;
  context.global_api_scripts = {std::string(shell::global_api_script())};
  shell::acl::ResolvedCapability capability;
  for (const char* command : commands) {
    shell::acl::ExecutionContext local;
    local.windows = {shell::acl::Glob("main")};
    local.context = shell::acl::ExecutionContext::Local{};
    capability.allowed[command] = {local};
  }
  context.authority = shell::acl::Authority({}, std::move(capability));
  return context;
}

// Window "main" with an empty bench page at kPage, once the script API is there. `prepare` runs
// on the web view first (main thread). None, and the app asked to exit, when the window fails.
inline std::optional<shell::Window> open_bench_page(shell::ApplicationHandle& app, const char* title,
                                                    const std::function<void(WebKitWebView*)>& prepare = {}) {
  using namespace std::chrono_literals;
  shell::WindowOptions options;
  options.label = "main";
  options.title = title;
  options.inner_size = {400, 300};
  options.page = shell::ExternalPage{"about:blank"};  // the bench page comes with load_html below
  auto window = app.create_window(options);
  if (!window) {
    std::fprintf(stderr, "window: %s\n", window.error().text.c_str());
    (void)app.request_exit(1);
    return std::nullopt;
  }
  const std::string html = std::string("<!doctype html><title>") + title + "</title>";
  (void)window->with_native_view([&](WebKitWebView* view) {
    if (prepare) prepare(view);
    webkit_web_view_load_html(view, html.c_str(), kPage);
  });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    // The bench page itself, not the blank page before it (which has the script API too).
    auto ready = shell_test::run_async(*window, std::string("return location.href === '") + kPage +
                                                    "' && typeof __VEXLO_SHELL__ === 'object' && "
                                                    "document.readyState === 'complete';");
    if (ready && *ready == "true") break;
    std::this_thread::sleep_for(50ms);
  }
  return std::move(window).value();
}

// Builds the shell with `handler` and `context`, runs `body` on a thread of its own once the
// application has started (after `on_main`, which runs on the main thread first), and exits with
// the status `body` answers.
inline int run_bench_application(shell::CommandHandler handler, shell::ApplicationContext context,
                                 const std::function<int(shell::ApplicationHandle)>& body,
                                 const std::function<void()>& on_main = {}) {
  std::thread worker;
  shell::ApplicationBuilder builder;
  builder.on_command(std::move(handler));
  builder.on_start([&](shell::ApplicationHandle& app) -> shell::Result<void> {
    if (on_main) on_main();
    worker = std::thread([app, &body] { (void)app.request_exit(body(app)); });
    return {};
  });
  auto built = builder.build(std::move(context));
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().text.c_str());
    return 1;
  }
  const int code = built->run();
  if (worker.joinable()) worker.join();
  return code;
}

}  // namespace bench_support
