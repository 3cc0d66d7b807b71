#pragma once
// Helpers of the command tests: temporary folders, environment overrides, stub programs that
// record how they were started, answers captured from a resolver, and deadline waits.
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/command_call.h"

namespace commands_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexlo-commands-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // A test may leave a folder without write permission or owned by another user; make sure
    // the removal can descend.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with none, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content, mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  ::chmod(path.c_str(), mode);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A program that appends one record per start to `log`: the argument count and every argument,
// each ended by a NUL byte, then exits with `status`.
inline void write_recording_stub(const std::filesystem::path& program, const std::filesystem::path& log,
                                 int status = 0) {
  write_file(program,
             "#!/bin/sh\n"
             "printf '%s\\0' \"$#\" \"$@\" >> '" + log.string() + "'\n"
             "exit " + std::to_string(status) + "\n",
             0755);
}

// The records of a recording stub's log, each the list of arguments of one start.
inline std::vector<std::vector<std::string>> read_records(const std::filesystem::path& log) {
  const std::string text = read_file(log);
  std::vector<std::string> fields;
  std::string field;
  for (char c : text) {
    if (c == '\0') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  std::vector<std::vector<std::string>> records;
  for (std::size_t i = 0; i < fields.size();) {
    const std::size_t count = std::stoul(fields[i]);
    if (i + 1 + count > fields.size()) break;  // a record still being written
    records.emplace_back(fields.begin() + static_cast<long>(i) + 1,
                         fields.begin() + static_cast<long>(i + 1 + count));
    i += 1 + count;
  }
  return records;
}

// Polls `done` until it holds or the deadline passes; answers whether it held. Meanwhile it
// dispatches what is due on the default main context, as the program's event loop would (the
// child watches that reap processes nobody waits for run there).
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What a resolver answered.
struct Answer {
  bool answered = false;
  bool ok = false;
  std::string json;  // the JSON text of the value or of the error
};

inline shell::Resolver recording_resolver(const std::string& command, Answer& answer) {
  return shell::Resolver(command, [&answer](bool ok, std::string json) {
    answer.answered = true;
    answer.ok = ok;
    answer.json = std::move(json);
  });
}

// The JSON text of an error whose value is `text`.
inline std::string error_json(const std::string& text) { return shell::Json(text).dump(); }

// True when some child of this process is a zombie.
inline bool has_zombie_child() {
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self && state == "Z") return true;
  }
  return false;
}

}  // namespace commands_test
