#pragma once
// Owning handles for GLib and GObject allocations, so that no early return leaks a reference.
// A handle belongs to one thread at a time; what it owns keeps its own threading rules.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace base {

// Owns one reference of a GObject (or of anything g_object_unref takes).
template <typename T>
class ObjectRef {
 public:
  ObjectRef() = default;
  // Takes over a reference the caller already owns (a `_new` result, a sunk floating one).
  static ObjectRef adopt(T* object) { return ObjectRef(object); }
  // Adds a reference of its own.
  static ObjectRef retain(T* object) {
    if (object) g_object_ref(object);
    return ObjectRef(object);
  }

  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ObjectRef(const ObjectRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  ObjectRef& operator=(const ObjectRef& other) {
    if (this != &other) *this = retain(other.object_);
    return *this;
  }
  ~ObjectRef() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset(T* object = nullptr) {
    if (object_) g_object_unref(object_);
    object_ = object;
  }

 private:
  explicit ObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// A unique_ptr deleter that calls `Free`, for every allocation that has one free function.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};

using GCharPtr = std::unique_ptr<char, FreeWith<g_free>>;
using GErrorPtr = std::unique_ptr<GError, FreeWith<g_error_free>>;
using GBytesPtr = std::unique_ptr<GBytes, FreeWith<g_bytes_unref>>;
using GPtrArrayPtr = std::unique_ptr<GPtrArray, FreeWith<g_ptr_array_unref>>;
using GHashTablePtr = std::unique_ptr<GHashTable, FreeWith<g_hash_table_unref>>;

// A GList that owns one reference of each GObject it holds (a `_search` or `_unlock` result).
inline void free_object_list(GList* list) { g_list_free_full(list, g_object_unref); }
using GObjectListPtr = std::unique_ptr<GList, FreeWith<free_object_list>>;

// The GError out-parameter of one call, freed with the slot.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() {
    if (error_ != nullptr) g_error_free(error_);
  }

  GError** out() { return &error_; }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  // The error's message, or `fallback` when the call set no error or one without a message.
  const char* message_or(const char* fallback) const {
    return error_ != nullptr && error_->message != nullptr ? error_->message : fallback;
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace base
