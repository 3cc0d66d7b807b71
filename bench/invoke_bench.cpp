// Round trip of __VEXLO_SHELL__.core.invoke through the command channel, beside the floor measured in the
// same run: a fetch to a bare custom scheme whose handler answers "null" at once, with no JSON,
// no access check and no dispatch.
//   sequential  10,000 calls one after another: median and p99 of one round trip, timed natively
//               between consecutive arrivals at the handler (so the page's timer resolution does
//               not matter)
//   burst       1,000 calls started at once: calls per second until the last one settled
//   1 MiB       a call whose argument is a 1 MiB string (read by the handler), median of 20
// The channel and the floor alternate over five rounds. Prints each number (the median of the
// rounds) beside the floor and their ratio. Not a test: run by hand under a display,
//   tests/support/with_display.sh build/bench/invoke_bench
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "shell/application.h"
#include "shell/context.h"
#include "shell/main_thread.h"
#include "window/channel_host.h"
#include "tests/shell/window/page_script.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using shell_test::run_async;

// Long runs: the 1 MiB argument and the bursts take seconds on a loaded machine.
constexpr auto kScriptTime = 300s;

constexpr int kSequential = 10'000;
constexpr int kBurst = 1'000;
constexpr int kLargeCalls = 20;
constexpr int kRounds = 5;

std::mutex g_mutex;
std::vector<Clock::time_point> g_arrivals;

void stamp() {
  std::lock_guard lock(g_mutex);
  g_arrivals.push_back(Clock::now());
}

std::vector<Clock::time_point> take_arrivals() {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_arrivals, {});
}

bool bench_handler(shell::CommandCall& invoke) {
  if (invoke.command == "bench_small") {
    stamp();
    invoke.resolver.resolve(shell::Json());
    return true;
  }
  if (invoke.command == "bench_large") {
    auto text = invoke.args.required_string("s");
    if (!text) invoke.resolver.reject(text.error());
    else invoke.resolver.resolve(shell::Json(text->size()));
    return true;
  }
  return false;
}

// The floor: the same fetch to a scheme that answers at once.
void on_raw_request(WebKitURISchemeRequest* request, gpointer) {
  stamp();
  static const char kBody[] = "null";
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  GInputStream* stream = g_memory_input_stream_new_from_data(kBody, 4, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 4);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (origin) soup_message_headers_append(out, "Access-Control-Allow-Origin", origin);
  webkit_uri_scheme_response_set_http_headers(response, out);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

struct Latency {
  double median_us = 0;
  double p99_us = 0;
};

// Round trips from the gaps between consecutive arrivals of a sequential loop.
Latency latency(const std::vector<Clock::time_point>& arrivals) {
  std::vector<double> gaps;
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
  if (gaps.empty()) return {};
  std::sort(gaps.begin(), gaps.end());
  return {gaps[gaps.size() / 2], gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)]};
}

std::string call_expression(bool raw, const std::string& args) {
  if (raw)
    return "fetch('rawbench://localhost/x', {method: 'POST', body: JSON.stringify(" + args +
           "), headers: {'Content-Type': 'application/json'}}).then(function (r) { return r.text(); })";
  return "__VEXLO_SHELL__.core.invoke(" + std::string(args == "{}" ? "'bench_small'" : "'bench_large'") + ", " + args + ")";
}

std::string sequential_script(bool raw) {
  return "for (let i = 0; i <= " + std::to_string(kSequential) + "; i++) await " + call_expression(raw, "{}") +
         "; return 0;";
}

std::string burst_script(bool raw) {
  return "const t0 = performance.now(); const all = []; for (let i = 0; i < " + std::to_string(kBurst) +
         "; i++) all.push(" + call_expression(raw, "{}") + "); await Promise.all(all); return performance.now() - t0;";
}

std::string large_script(bool raw) {
  return "const s = 'x'.repeat(1 << 20); const times = []; for (let i = 0; i < " + std::to_string(kLargeCalls) +
         "; i++) { const t0 = performance.now(); await " + call_expression(raw, "{s: s}") +
         "; times.push(performance.now() - t0); } times.sort(function (a, b) { return a - b; }); return times[" +
         std::to_string(kLargeCalls / 2) + "];";
}

double number(const shell::Result<std::string>& r) { return r ? std::stod(*r) : -1; }

void report(const char* what, double value, double floor, const char* unit) {
  std::printf("%-28s %12.1f %-8s floor %12.1f %-8s ratio %6.2f\n", what, value, unit, floor, unit,
              floor > 0 ? value / floor : 0.0);
}

int bench(shell::ApplicationHandle app) {
  auto window = bench_support::open_bench_page(app, "invoke bench", [](WebKitWebView* view) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(context, "rawbench", on_raw_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "rawbench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "rawbench");
  });
  if (!window) return 1;

  // The channel and the floor alternate, round by round (and which goes first), so that a change
  // of the machine's load during the run weighs on both; each figure is the median of the rounds.
  std::vector<double> seq_median[2], seq_p99[2], burst_rate[2], large_ms[2];
  for (int round = 0; round < kRounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const int raw = (round + k) % 2;
      (void)take_arrivals();
      auto r = run_async(*window, sequential_script(raw), kScriptTime);
      if (!r) std::fprintf(stderr, "sequential: %s\n", r.error().text.c_str());
      const Latency seq = latency(take_arrivals());
      seq_median[raw].push_back(seq.median_us);
      seq_p99[raw].push_back(seq.p99_us);
      burst_rate[raw].push_back(kBurst / (number(run_async(*window, burst_script(raw), kScriptTime)) / 1000));
      (void)take_arrivals();
      large_ms[raw].push_back(number(run_async(*window, large_script(raw), kScriptTime)));
    }
  }
  std::printf("invoke round trip on this machine (%d sequential, burst of %d, 1 MiB x %d; median of %d alternating rounds)\n",
              kSequential, kBurst, kLargeCalls, kRounds);
  report("sequential median", bench_support::median(seq_median[0]), bench_support::median(seq_median[1]), "us");
  report("sequential p99", bench_support::median(seq_p99[0]), bench_support::median(seq_p99[1]), "us");
  report("burst", bench_support::median(burst_rate[0]), bench_support::median(burst_rate[1]), "calls/s");
  report("1 MiB string, median", bench_support::median(large_ms[0]), bench_support::median(large_ms[1]), "ms");
  return 0;
}

}  // namespace

int main() {
  return bench_support::run_bench_application(
      bench_handler, bench_support::context_granting("invoke-bench", {"bench_small", "bench_large"}), bench);
}
