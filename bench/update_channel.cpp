// The installer download through the real channel: a page's invoke of vexlo_update_begin and
// vexlo_update_chunk in a real WebKitGTK web view, through the access check, the body read and
// parse, the argument reader, the decode and the write, beside the floor measured in the same
// run: the same invoke with the same bodies through the channel to a command the access check
// refuses, so answered without its body being read or parsed. The two alternate, three rounds of each per chunk size; each figure is
// the best round. Also the program's peak memory above the start of a run, and the longest the
// main thread went without running a 1 ms timer (what one chunk holds it for).
#include "bench/update_channel.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/bench_support.h"
#include "main/download_state.h"
#include "main/update_commands.h"
#include "shell/application.h"
#include "shell/context.h"
#include "tests/shell/window/page_script.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kInstallerBytes = 64u << 20;
constexpr int kRounds = 3;

vexlo::DownloadState g_state;
std::unique_ptr<vexlo::Updater> g_updater;

bool bench_handler(shell::CommandCall& invoke) {
  if (invoke.command == "vexlo_update_begin") {
    vexlo::update_begin(invoke.args, invoke.resolver, *g_updater);
    return true;
  }
  if (invoke.command == "vexlo_update_chunk") {
    vexlo::update_chunk(invoke.args, invoke.resolver, *g_updater);
    return true;
  }
  return false;
}

// The longest gap between runs of a 1 ms timer on the main thread while `g_watching` is set.
std::atomic<bool> g_watching{false};
std::atomic<long> g_longest_gap_us{0};
Clock::time_point g_last_tick;

gboolean tick(gpointer) {
  const auto now = Clock::now();
  if (g_watching) {
    const long gap = std::chrono::duration_cast<std::chrono::microseconds>(now - g_last_tick).count();
    if (gap > g_longest_gap_us) g_longest_gap_us = gap;
  }
  g_last_tick = now;
  return G_SOURCE_CONTINUE;
}

// Builds the page's chunks once per size: random bytes in base64.
std::string chunks_script(std::size_t chunk_bytes) {
  return "const n = " + std::to_string(chunk_bytes) + "; const total = " + std::to_string(kInstallerBytes) +
         R"(;
window.__chunks = [];
for (let at = 0; at < total; at += n) {
  const bytes = new Uint8Array(Math.min(n, total - at));
  for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(i + 65536, bytes.length)));
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  window.__chunks.push(btoa(text));
}
return window.__chunks.length;)";
}

std::string run_script(bool floor) {
  if (floor)
    return R"(const t0 = performance.now();
for (const c of window.__chunks) {
  // Refused by the access check, so answered before its body is read.
  try { await __VEXLO_SHELL__.core.invoke('bench_refused', {data: c}); } catch (e) {}
}
return performance.now() - t0;)";
  return "await __VEXLO_SHELL__.core.invoke('vexlo_update_begin', {filename: 'bench.AppImage', total: " +
         std::to_string(kInstallerBytes) + R"(});
const t0 = performance.now();
let written = 0;
for (const c of window.__chunks) written = await __VEXLO_SHELL__.core.invoke('vexlo_update_chunk', {data: c});
if (written !== )" + std::to_string(kInstallerBytes) + R"() throw new Error('wrote ' + written);
return performance.now() - t0;)";
}

struct Run {
  double ms = 0;
  long peak_kib = 0;
  long longest_gap_us = 0;
  bool ok = false;
};

Run measure(const shell::Window& window, bool floor) {
  bench_support::reset_peak();
  const long before = bench_support::status_kib("VmRSS:");
  g_longest_gap_us = 0;
  g_watching = true;
  auto r = shell_test::run_async(window, run_script(floor), 600s);
  g_watching = false;
  Run run;
  run.peak_kib = bench_support::status_kib("VmHWM:") - before;
  run.longest_gap_us = g_longest_gap_us;
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", floor ? "floor" : "update", r.error().text.c_str());
    return run;
  }
  run.ms = std::stod(*r);
  run.ok = true;
  return run;
}

void bench(shell::ApplicationHandle app) {
  auto window = bench_support::open_bench_page(app, "update channel bench");
  if (!window) return;

  std::printf("\n64 MiB installer through the real channel, %d alternating rounds (best of each)\n", kRounds);
  std::printf("%-8s %12s %12s %7s %14s %14s %14s\n", "chunk", "update MB/s", "floor MB/s", "ratio", "peak above",
              "x base64 text", "longest hold");
  for (const std::size_t chunk : {std::size_t{64} << 10, std::size_t{1} << 20, std::size_t{4} << 20}) {
    auto built = shell_test::run_async(*window, chunks_script(chunk), 600s);
    if (!built) {
      std::fprintf(stderr, "chunks: %s\n", built.error().text.c_str());
      continue;
    }
    Run best[2];
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const bool floor = (round + k) % 2 == 1;
        const Run run = measure(*window, floor);
        Run& b = best[floor ? 1 : 0];
        if (run.ok && (!b.ok || run.ms < b.ms)) {
          const long peak = std::max(b.peak_kib, run.peak_kib);
          const long gap = std::max(b.longest_gap_us, run.longest_gap_us);
          b = run;
          b.peak_kib = peak;
          b.longest_gap_us = gap;
        } else if (run.ok) {
          b.peak_kib = std::max(b.peak_kib, run.peak_kib);
          b.longest_gap_us = std::max(b.longest_gap_us, run.longest_gap_us);
        }
      }
    }
    const double update_rate = best[0].ok ? kInstallerBytes / (best[0].ms / 1000) / 1e6 : 0;
    const double floor_rate = best[1].ok ? kInstallerBytes / (best[1].ms / 1000) / 1e6 : 0;
    const double base64_kib = static_cast<double>((chunk + 2) / 3 * 4) / 1024;
    const std::string name = chunk >= (1u << 20) ? std::to_string(chunk >> 20) + " MiB" : std::to_string(chunk >> 10) + " KiB";
    std::printf("%-8s %12.1f %12.1f %7.2f %10ld KiB %14.1f %11.1f ms\n", name.c_str(), update_rate, floor_rate,
                floor_rate > 0 ? update_rate / floor_rate : 0.0, best[0].peak_kib, best[0].peak_kib / base64_kib,
                best[0].longest_gap_us / 1000.0);
    std::printf("%-8s %12s %12s %7s %10ld KiB %14.1f %11.1f ms   (floor)\n", "", "", "", "", best[1].peak_kib,
                best[1].peak_kib / base64_kib, best[1].longest_gap_us / 1000.0);
  }
  (void)shell_test::run_async(*window, "window.__chunks = null; return 0;");
  (void)app.request_exit(0);
}

}  // namespace

int run_channel_rows(const std::filesystem::path& dir) {
  const std::filesystem::path folder = dir / ("vexlo-update-channel-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  g_updater = std::make_unique<vexlo::Updater>(g_state, folder, [](const vexlo::UpdateProgress&) {}, [] {});
  std::thread worker;
  shell::ApplicationBuilder builder;
  builder.on_command(bench_handler);
  builder.on_start([&](shell::ApplicationHandle& app) -> shell::Result<void> {
    g_last_tick = Clock::now();
    g_timeout_add(1, tick, nullptr);
    worker = std::thread([app] { bench(app); });
    return {};
  });
  auto built = builder.build(bench_support::context_granting("update-channel-bench", {"vexlo_update_begin", "vexlo_update_chunk"}));
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().text.c_str());
    return 1;
  }
  const int code = built->run();
  if (worker.joinable()) worker.join();
  std::filesystem::remove_all(folder);
  return code;
}
