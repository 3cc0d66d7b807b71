#pragma once
// One page command as the shell hands it to the program: name, arguments, the calling window and
// a one-shot resolver. The shell has already checked it against the access-control tables.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell {

// The arguments of a call: a JSON object keyed by argument name, or the raw bytes the page passed.
// The readers answer the shell's own texts:
//   "command {} missing required key {}"                         (key absent)
//   "invalid args `{}` for command `{}`: {}"                     (key, command, reason: null where a
//                                                                 value is required, or a wrong type)
//   "command {} expected a value for key {} but the IPC call used a bytes payload"
class Args {
 public:
  // A text argument still standing in the request body it came in, unescaped as it is: a
  // multi-MiB text (an installer chunk) is handed to its command without being copied.
  struct TextInBody {
    std::string key;
    std::string_view text;
  };

  Args() = default;
  Args(std::string command, Json object);
  Args(std::string command, std::vector<std::uint8_t> bytes);
  // `object` without the keys of `texts`, whose texts stand in `body`; kept alive with these
  // arguments, and theirs alone (take_string_in_place writes into it).
  Args(std::string command, Json object, std::shared_ptr<void> body, std::vector<TextInBody> texts);

  bool is_bytes() const { return is_bytes_; }
  // The whole object, texts left in the body included (they are copied into it on first use).
  const Json& json() const {
    if (!texts_in_body_.empty()) copy_texts_into_object();
    return json_;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  Result<std::string> required_string(std::string_view key) const;
  // The same text without a copy, valid while these arguments live and are not changed: for
  // the multi-MiB texts of an installer download.
  Result<std::string_view> required_string_view(std::string_view key) const;
  // The same text for the caller to overwrite where it stands (an installer chunk decoded in
  // place, so that its bytes need no buffer of their own), valid while these arguments live. The
  // key leaves these arguments: a later reader finds it missing.
  Result<std::span<char>> take_string_in_place(std::string_view key);
  Result<std::optional<std::string>> optional_string(std::string_view key) const;   // absent/null: none
  Result<std::optional<double>> optional_f64(std::string_view key) const;           // any JSON number
  Result<std::optional<float>> optional_f32(std::string_view key) const;            // nearest float
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;    // whole, 0..2^64-1

 private:
  void copy_texts_into_object() const;
  // The value under `key` once every text is in the object; null when absent.
  const Json* find(std::string_view key) const;

  std::string command_;
  // Filled in by the const readers, so one set of arguments is read by one thread at a time (as
  // a command reads its own).
  mutable Json json_ = Json::object();
  std::vector<std::uint8_t> bytes_;
  bool is_bytes_ = false;
  std::shared_ptr<void> body_;
  mutable std::vector<TextInBody> texts_in_body_;
  // Texts taken out of the object by take_string_in_place; a list, so that none moves.
  std::list<std::string> taken_;
  // Set in both arguments when one is copied from the other: they share the body then, and a
  // text taken in place is copied out of it first.
  struct CopyMark {
    mutable bool shared = false;
    CopyMark() = default;
    CopyMark(const CopyMark& other) : shared(true) { other.shared = true; }
    CopyMark(CopyMark&& other) noexcept : shared(other.shared) {}
    CopyMark& operator=(const CopyMark& other) {
      shared = true;
      other.shared = true;
      return *this;
    }
    CopyMark& operator=(CopyMark&& other) noexcept {
      shared = other.shared;
      return *this;
    }
  } copied_;
};

// Answers one call exactly once, from any thread; the answer is handed to the main thread. A
// resolver destroyed unanswered (a handler that forgot, a task that threw) rejects the call, so a
// page's promise never hangs. Move-only.
class Resolver {
 public:
  using Deliver = std::function<void(bool ok, std::string json_text)>;
  Resolver() = default;
  Resolver(std::string command, Deliver deliver);
  Resolver(Resolver&&) noexcept;
  Resolver& operator=(Resolver&&) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void resolve(const Json& value);
  void reject(const Json& error);
  void reject(std::string_view text) { reject(Json(std::string(text))); }
  // A text literal or std::string would otherwise match both the Json and the string_view form.
  void reject(const std::string& text) { reject(Json(text)); }
  void reject(const char* text) { reject(Json(std::string(text))); }
  void reject(const Error& error) { reject(Json(error.text)); }
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct CommandCall {
  std::string command;
  Args args;
  Window window;   // the window whose web view sent the call
  std::string origin;     // serialised origin of the calling frame, as its request carried it
  Resolver resolver;

  // The calling web-view window. Every call of this shell comes from one, so this never fails
  // here; it stays a Result because commands must not assume it.
  Result<Window> calling_window() const { return window; }
};

// The program's one command handler: a plain function, capturing nothing. It answers true when it
// took the command (answered it or started its task), false when it does not know the name; the
// shell then answers "Command {} not found". A handler that answers false must leave `invoke` as
// it was given.
using CommandHandler = bool (*)(CommandCall& invoke);

}  // namespace shell
