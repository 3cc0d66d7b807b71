// Installer download throughput: a 64 MiB installer through the update commands' decode-and-write
// path in 64 KiB, 1 MiB and 4 MiB chunks, beside floors measured in the same run:
//   updater       Updater::chunk_in_place: decode where the text stands, verify the folder, open the file without following links,
//                 write, close, progress callback (what each vexlo_update_chunk does past the JSON)
//   decode+write  decode_chunk_base64_into a kept buffer and one write to a file kept open
//   decode        decode_chunk_base64_into a kept buffer alone
//   write         the already decoded bytes written to a file kept open (the I/O floor)
//   copy          the decoded bytes copied in memory (the memory-bandwidth floor)
// Every run is a child process of its own, so its peak memory (VmHWM, reset before the run) is its
// own. Prints MB/s of decoded bytes, the ratio to the write floor, and the peak memory above the
// input held by the child. Then, with a display, the whole path from a page's invoke through the
// real channel beside the same bodies through the channel unparsed (update_channel.cpp). Not a
// test: run by hand,
//   tests/support/with_display.sh build/bench/update_bench [folder-for-files]   (default: $TMPDIR or /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/update_channel.h"
#include "main/download_state.h"
#include "main/chunk_decoder.h"
#include "main/update_commands.h"
#include "tests/main/base64_property.h"

namespace {

constexpr std::size_t kInstallerBytes = 64u << 20;

struct Outcome {
  double seconds = 0;
  long peak_above_input_kib = 0;
  bool ok = false;
};

enum class Mode { Updater, DecodeWrite, Decode, Write, Copy };
const char* mode_name(Mode m) {
  switch (m) {
    case Mode::Updater: return "updater";
    case Mode::DecodeWrite: return "decode+write";
    case Mode::Decode: return "decode";
    case Mode::Write: return "write";
    case Mode::Copy: return "copy";
  }
  return "?";
}

// Runs in the child: builds its own input, then measures one pass.
Outcome run(Mode mode, std::size_t chunk_bytes, const std::filesystem::path& dir) {
  std::vector<std::uint8_t> installer(kInstallerBytes);
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i < installer.size(); i += 8) {
    const std::uint64_t v = random();
    std::memcpy(installer.data() + i, &v, 8);
  }
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < installer.size(); at += chunk_bytes) {
    chunks.push_back(commands_test::base64_encode(installer.data() + at, std::min(chunk_bytes, installer.size() - at)));
  }
  const std::filesystem::path folder = dir / ("vexlo-update-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path plain = folder / "plain.bin";
  const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<std::uint8_t> sink(chunk_bytes);
  base::ByteBuffer decoded;  // kept from chunk to chunk, as the updater keeps its own
  vexlo::DownloadState state;
  std::uint64_t progress_events = 0;
  vexlo::Updater updater(state, folder, [&](const vexlo::UpdateProgress&) { ++progress_events; }, [] {});
  bool ok = fd >= 0 && updater.begin("bench.AppImage", installer.size()).ok();

  const long before = bench_support::status_kib("VmRSS:");
  bench_support::reset_peak();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; ok && i < chunks.size(); ++i) {
    const std::uint8_t* raw = installer.data() + i * chunk_bytes;
    const std::size_t raw_size = std::min(chunk_bytes, installer.size() - i * chunk_bytes);
    switch (mode) {
      // Each run is a child of its own, so the chunk's text may be decoded where it stands.
      case Mode::Updater: ok = updater.chunk_in_place(chunks[i]).ok(); break;
      case Mode::DecodeWrite: {
        ok = vexlo::decode_chunk_base64_into(chunks[i], decoded) &&
             ::write(fd, decoded.data(), decoded.size()) == static_cast<ssize_t>(decoded.size());
        break;
      }
      case Mode::Decode: ok = vexlo::decode_chunk_base64_into(chunks[i], decoded); break;
      case Mode::Write: ok = ::write(fd, raw, raw_size) == static_cast<ssize_t>(raw_size); break;
      case Mode::Copy: {
        std::memcpy(sink.data(), raw, raw_size);
        // Keep the copy from being optimised away.
        asm volatile("" : : "r"(sink.data()) : "memory");
        break;
      }
    }
  }
  const auto end = std::chrono::steady_clock::now();
  const long peak = bench_support::status_kib("VmHWM:");
  if (fd >= 0) ::close(fd);
  if (mode == Mode::Updater && ok) {
    ok = std::filesystem::file_size(folder / "bench.AppImage") == installer.size() && progress_events == chunks.size();
  }
  std::filesystem::remove_all(folder);
  return Outcome{std::chrono::duration<double>(end - start).count(), peak - before, ok};
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path dir = argc > 1 ? argv[1] : (tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
  std::printf("64 MiB installer, files in %s\n", dir.c_str());
  std::printf("%-8s %-13s %10s %10s %16s\n", "chunk", "path", "MB/s", "x write", "peak above input");
  const Mode modes[] = {Mode::Updater, Mode::DecodeWrite, Mode::Decode, Mode::Write, Mode::Copy};
  for (const std::size_t chunk : {std::size_t{64} << 10, std::size_t{1} << 20, std::size_t{4} << 20}) {
    double write_rate = 0;
    std::vector<std::pair<Mode, Outcome>> outcomes;
    for (const Mode mode : modes) {
      // The best of three passes, each in a fresh child.
      Outcome best;
      for (int pass = 0; pass < 3; ++pass) {
        const Outcome o = bench_support::in_child([&] { return run(mode, chunk, dir); }, Outcome{});
        if (o.ok && (!best.ok || o.seconds < best.seconds)) best = o;
      }
      outcomes.emplace_back(mode, best);
      if (mode == Mode::Write && best.ok) write_rate = kInstallerBytes / best.seconds / 1e6;
    }
    for (const auto& [mode, o] : outcomes) {
      const double rate = o.ok ? kInstallerBytes / o.seconds / 1e6 : 0;
      std::printf("%-8s %-13s %10.0f %10.2f %13ld KiB%s\n", bench_support::size_name(chunk).c_str(), mode_name(mode), rate, write_rate > 0 ? rate / write_rate : 0, o.peak_above_input_kib,
                  o.ok ? "" : "  FAILED");
    }
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::printf("\nno display: the rows through the real channel need one\n");
    return 0;
  }
  std::fflush(stdout);
  return run_channel_rows(dir);
}
