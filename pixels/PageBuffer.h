// Memory for pixels that outlives a call: canvases straight from the system's
// pages, and scratches that grow to the largest size asked of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Blocks from malloc, freed with free.
struct FreeDeleter {
  void operator()(void* bytes) const { std::free(bytes); }
};
template <typename T>
using CBuffer = std::unique_ptr<T, FreeDeleter>;

// Zeroed memory straight from the system, returned to it when the owner
// goes: a canvas that is never drawn on costs no resident memory, and one
// that is given up leaves none behind in the allocator's heap.
class PageBuffer {
 public:
  PageBuffer() = default;
  // Empty when there is no memory for `bytes` (1 or more).
  static PageBuffer allocate(size_t bytes);
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer();

  uint8_t* get() const { return bytes_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }

  // Makes the block `bytes` long (no shorter than it is), keeping what it
  // holds; the new part is zeroed. The block may move: get() then answers
  // its new place, and pointers into the old one are stale. False, with the
  // block unchanged, when there is no memory for it.
  bool grow(size_t bytes);

  // Makes every page resident in one call, once: called when the first
  // frame is drawn, as the canvas is then written and read whole, and a
  // fault for each page costs microseconds (most in a virtual machine: 40 %
  // of a 1080p pass). Where the kernel cannot (before Linux 5.14), pages
  // come one fault at a time as before. Blocks of 2 MiB or more ask for
  // huge pages too, where the kernel gives them on request: a 1080p canvas
  // then takes 4 TLB entries instead of 2025, and a pass a third less time.
  void populate();

 private:
  PageBuffer(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  // The block's pages moved to a larger block of `larger` bytes, where the
  // system can (Linux's mremap); null where it cannot or has no memory.
  static uint8_t* remap(uint8_t* bytes, size_t size, size_t larger);
  // Gives the pages back to the system.
  static void release(uint8_t* bytes, size_t size);

  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  bool populated_ = false;
};

// A scratch that grows to the largest size asked of it, and is reused.
class Scratch {
 public:
  // At least `bytes` bytes; null when there is no memory for them.
  uint8_t* reserve(size_t bytes) {
    if (bytes > size_) {
      CBuffer<uint8_t> larger(static_cast<uint8_t*>(std::malloc(bytes)));
      if (larger == nullptr) return nullptr;
      bytes_ = std::move(larger);
      size_ = bytes;
    }
    return bytes_.get();
  }

 private:
  CBuffer<uint8_t> bytes_;
  size_t size_ = 0;
};
