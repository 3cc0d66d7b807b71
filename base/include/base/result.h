/*
 * Holds either a value or an error in one object, so a caller tests ok() before reading either
 * side. The general form keeps both in a variant, whose index says which one is present; the form
 * for void needs only an error and a flag.
 */
#pragma once
// Expected failures travel as values. `Error` carries the display text that a page or a log sees.
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

struct Error {
  std::string text;
};

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  static Result fail(E error) { return Result(std::move(error)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  // Hands out a reference into this Result rather than a new object; after a move from it, ok()
  // still answers true over a moved-from value.
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), ok_(false) {}  // NOLINT
  static Result fail(E error) { return Result(std::move(error)); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const { assert(!ok_); return error_; }

 private:
  // Exists on success too, so E must be default-constructible.
  E error_{};
  bool ok_ = true;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

}  // namespace base
