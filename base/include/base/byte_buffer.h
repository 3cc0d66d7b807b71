#pragma once
// A growable byte buffer that neither zeroes the bytes it grows by nor copies them to grow: it is
// kept in malloc's memory and grown with realloc, which moves a large block by remapping its
// pages. For buffers written right after they grow and kept from one use to the next (a request
// body read from a stream, decoded data), where filling or copying MiB of bytes only to
// overwrite them costs a pass over memory, and a copy to grow costs the old block beside the new.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <algorithm>
#include <utility>

namespace base {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ~ByteBuffer() { std::free(data_); }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }

  // At least `n` bytes of room; what the buffer holds stays. Throws std::bad_alloc.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    void* grown = std::realloc(data_, n);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = n;
  }
  // The bytes beyond the old size are left as they are.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void clear() { size_ = 0; }
  // Hands the memory back.
  void release() { *this = ByteBuffer(); }

  void assign(const std::uint8_t* bytes, std::size_t n) {
    resize(n);
    if (n != 0) std::copy(bytes, bytes + n, data_);
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace base
