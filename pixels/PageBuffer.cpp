// What every system's page buffers share; the system's own calls are in
// PageBuffer_posix.cpp and PageBuffer_win.cpp.
#include "pixels/PageBuffer.h"

#include <cstring>
#include <utility>

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      populated_(std::exchange(other.populated_, false)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    PageBuffer old(std::move(*this));
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    populated_ = std::exchange(other.populated_, false);
  }
  return *this;
}

PageBuffer::~PageBuffer() {
  if (bytes_ != nullptr) release(bytes_, size_);
}

bool PageBuffer::grow(size_t bytes) {
  if (bytes <= size_) return true;
  if (bytes_ != nullptr) {
    // Pages moved rather than their bytes, where the system can move them.
    if (uint8_t* moved = remap(bytes_, size_, bytes)) {
      bytes_ = moved;
      size_ = bytes;
      return true;
    }
  }
  // Elsewhere the bytes are copied into a new block, which doubling keeps to
  // a few copies of each byte.
  PageBuffer larger = allocate(bytes);
  if (!larger) return false;
  if (bytes_ != nullptr) std::memcpy(larger.bytes_, bytes_, size_);
  larger.populated_ = populated_;
  *this = std::move(larger);
  return true;
}
