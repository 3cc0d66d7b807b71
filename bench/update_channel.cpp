// The installer download through the real channel: a page's invoke of vexlo_update_begin and
// vexlo_update_chunk in a real WebKitGTK web view, through the access check, the body read and
// parse, the argument reader, the decode and the write, beside the floor measured in the same
// run: the same invoke with the same bodies through the channel to a command the access check
// refuses, so answered without its body being read or parsed.
//   Warm rows: the two alternate, three rounds of each per chunk size in one program; the rates
//   are the best round, the holds are how long each chunk kept the main thread from running a
//   1 ms timer (median and longest over all rounds).
//   First download: one download in a program of its own that has never had a large body, the
//   way a user's program meets its first installer; its peak memory above the start of the
//   download beside that of the same bodies to the refused command in another fresh program
//   (what the engine itself keeps and holds for them).
#include "bench/update_channel.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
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
constexpr std::size_t kChunkSizes[] = {std::size_t{64} << 10, std::size_t{1} << 20, std::size_t{4} << 20};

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

// The gaps between runs of a 1 ms timer on the main thread while `g_watching` is set. Only the
// main thread touches `g_gaps_us`, and the bench thread reads it once the run has answered.
std::atomic<bool> g_watching{false};
std::vector<long> g_gaps_us;
Clock::time_point g_last_tick;

gboolean tick(gpointer) {
  const auto now = Clock::now();
  if (g_watching) g_gaps_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - g_last_tick).count());
  g_last_tick = now;
  return G_SOURCE_CONTINUE;
}

std::size_t chunk_count(std::size_t chunk_bytes) { return (kInstallerBytes + chunk_bytes - 1) / chunk_bytes; }

double base64_kib(std::size_t chunk_bytes) { return static_cast<double>((chunk_bytes + 2) / 3 * 4) / 1024; }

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
  // One per chunk: each chunk is one long gap of the timer, and the largest gaps are the chunks'.
  std::vector<long> holds_us;
  bool ok = false;
};

Run measure(const shell::Window& window, bool floor, std::size_t chunk_bytes) {
  bench_support::reset_peak();
  const long before = bench_support::status_kib("VmRSS:");
  g_watching = true;
  auto r = shell_test::run_async(window, run_script(floor), 600s);
  g_watching = false;
  Run run;
  run.peak_kib = bench_support::status_kib("VmHWM:") - before;
  // The main thread may still be between two ticks; reading the gaps on it waits for that.
  (void)window.with_native_view([&](WebKitWebView*) {
    run.holds_us = std::move(g_gaps_us);
    g_gaps_us.clear();
  });
  const std::size_t n = std::min(chunk_count(chunk_bytes), run.holds_us.size());
  std::partial_sort(run.holds_us.begin(), run.holds_us.begin() + static_cast<std::ptrdiff_t>(n), run.holds_us.end(),
                    std::greater<>());
  run.holds_us.resize(n);
  if (!r) {
    std::fprintf(stderr, "%s: %s\n", floor ? "floor" : "update", r.error().text.c_str());
    return run;
  }
  run.ms = std::stod(*r);
  run.ok = true;
  return run;
}

// The chunks of a 64 MiB installer in the page, one size at a time. False when the page failed.
bool build_chunks(const shell::Window& window, std::size_t chunk_bytes) {
  auto built = shell_test::run_async(window, chunks_script(chunk_bytes), 600s);
  if (!built) std::fprintf(stderr, "chunks: %s\n", built.error().text.c_str());
  return static_cast<bool>(built);
}

int warm_rows(shell::ApplicationHandle app) {
  auto window = bench_support::open_bench_page(app, "update channel bench");
  if (!window) return 1;

  std::printf("\n64 MiB installer through the real channel, %d alternating rounds\n", kRounds);
  std::printf("%-8s %-7s %9s %7s %22s\n", "chunk", "path", "MB/s", "ratio", "hold per chunk: median, longest");
  for (const std::size_t chunk : kChunkSizes) {
    if (!build_chunks(*window, chunk)) continue;
    double best_ms[2] = {0, 0};
    std::vector<long> holds[2];
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const int path = (round + k) % 2;  // 0 the update, 1 the floor
        Run run = measure(*window, path == 1, chunk);
        if (!run.ok) continue;
        if (best_ms[path] == 0 || run.ms < best_ms[path]) best_ms[path] = run.ms;
        holds[path].insert(holds[path].end(), run.holds_us.begin(), run.holds_us.end());
      }
    }
    const auto rate = [](double ms) { return ms > 0 ? kInstallerBytes / (ms / 1000) / 1e6 : 0.0; };
    for (int path = 0; path < 2; ++path) {
      const long longest = holds[path].empty() ? 0 : *std::max_element(holds[path].begin(), holds[path].end());
      char ratio[16] = "";
      if (path == 0 && best_ms[1] > 0) std::snprintf(ratio, sizeof ratio, "%.2f", rate(best_ms[0]) / rate(best_ms[1]));
      std::printf("%-8s %-7s %9.1f %7s %13.1f ms %6.1f ms\n", path == 0 ? bench_support::size_name(chunk).c_str() : "",
                  path == 0 ? "update" : "floor", rate(best_ms[path]), ratio, bench_support::median(holds[path]) / 1000.0,
                  longest / 1000.0);
    }
  }
  (void)shell_test::run_async(*window, "window.__chunks = null; return 0;");
  return 0;
}

int run_application(const std::function<int(shell::ApplicationHandle)>& body) {
  return bench_support::run_bench_application(
      bench_handler, bench_support::context_granting("update-channel-bench", {"vexlo_update_begin", "vexlo_update_chunk"}),
      body, [] {
        g_last_tick = Clock::now();
        g_timeout_add(1, tick, nullptr);
      });
}

// One download (or its floor) in a child process that starts the shell afresh; its peak memory
// above the start of the download in KiB, or -1.
long first_download_peak(bool floor, std::size_t chunk_bytes) {
  return bench_support::in_child(
      [&] {
        long peak = -1;
        (void)run_application([&](shell::ApplicationHandle app) {
          auto window = bench_support::open_bench_page(app, "update channel bench");
          if (!window || !build_chunks(*window, chunk_bytes)) return 1;
          const Run run = measure(*window, floor, chunk_bytes);
          if (run.ok) peak = run.peak_kib;
          return 0;
        });
        return peak;
      },
      -1L);
}

void first_download_rows() {
  std::printf("\nFirst download in a fresh program: peak memory above the download's start\n");
  std::printf("%-8s %16s %16s %16s\n", "chunk", "program", "engine alone", "program - engine");
  for (const std::size_t chunk : kChunkSizes) {
    const long program = first_download_peak(false, chunk);
    const long engine = first_download_peak(true, chunk);
    const double text = base64_kib(chunk);
    const auto cell = [&](long kib) {
      char out[32];
      std::snprintf(out, sizeof out, "%6ld KiB %4.1fx", kib, kib / text);
      return std::string(out);
    };
    std::printf("%-8s %16s %16s %16s\n", bench_support::size_name(chunk).c_str(), program < 0 ? "failed" : cell(program).c_str(),
                engine < 0 ? "failed" : cell(engine).c_str(),
                program < 0 || engine < 0 ? "" : cell(program - engine).c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int run_channel_rows(const std::filesystem::path& dir) {
  const std::filesystem::path folder = dir / ("vexlo-update-channel-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  g_updater = std::make_unique<vexlo::Updater>(g_state, folder, [](const vexlo::UpdateProgress&) {}, [] {});
  // The fresh programs first: this process has not started the shell yet, so it may fork.
  first_download_rows();
  const int code = run_application(warm_rows);
  std::filesystem::remove_all(folder);
  return code;
}
