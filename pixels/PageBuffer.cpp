// What every system's page buffers share; the system's own calls are in
// PageBuffer_posix.cpp and PageBuffer_win.cpp.
#include "pixels/PageBuffer.h"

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
