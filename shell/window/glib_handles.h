#pragma once
// Owning handles for GLib and GObject allocations, so that no early return leaks a reference.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell::detail {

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

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GPtrArrayDeleter {
  void operator()(GPtrArray* a) const { g_ptr_array_unref(a); }
};
using GPtrArrayPtr = std::unique_ptr<GPtrArray, GPtrArrayDeleter>;

}  // namespace shell::detail
