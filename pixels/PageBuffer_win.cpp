// Windows: pages reserved and committed by VirtualAlloc (zeroed, and made
// resident only as they are touched), given back by VirtualFree.
#include <windows.h>

#include <cstring>
#include <utility>

#include "pixels/PageBuffer.h"

PageBuffer PageBuffer::allocate(size_t bytes) {
  if (bytes == 0) return {};
  void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) return {};
  return PageBuffer(static_cast<uint8_t*>(pages), bytes);
}

bool PageBuffer::grow(size_t bytes) {
  if (bytes <= size_) return true;
  // Windows cannot move pages to a larger range: the bytes are copied into
  // a new one, which doubling keeps to a few copies of each byte.
  PageBuffer larger = allocate(bytes);
  if (!larger) return false;
  if (bytes_ != nullptr) std::memcpy(larger.bytes_, bytes_, size_);
  larger.populated_ = populated_;
  *this = std::move(larger);
  return true;
}

// Pages come by faults as they are first written; Windows has no call that
// makes a committed range resident without touching it.
void PageBuffer::populate() { populated_ = true; }

void PageBuffer::release(uint8_t* bytes, size_t) { VirtualFree(bytes, 0, MEM_RELEASE); }
