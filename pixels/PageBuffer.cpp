#include "pixels/PageBuffer.h"

#include <sys/mman.h>

#include <utility>

// Linux's own number, for headers older than the call.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

PageBuffer PageBuffer::allocate(size_t bytes) {
  if (bytes == 0) return {};
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return {};
  return PageBuffer(static_cast<uint8_t*>(pages), bytes);
}

void PageBuffer::populate() {
  if (populated_ || bytes_ == nullptr) return;
  populated_ = true;
  // A failure (an old kernel, no memory yet) leaves the pages to come by
  // faults, as they would have.
  madvise(bytes_, size_, MADV_POPULATE_WRITE);
}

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
  if (bytes_ != nullptr) munmap(bytes_, size_);
}
