// Windows: pages reserved and committed by VirtualAlloc (zeroed, and made
// resident only as they are touched), given back by VirtualFree.
#include <windows.h>

#include "pixels/PageBuffer.h"

PageBuffer PageBuffer::allocate(size_t bytes) {
  if (bytes == 0) return {};
  void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) return {};
  return PageBuffer(static_cast<uint8_t*>(pages), bytes);
}

// Windows cannot move pages to a larger range.
uint8_t* PageBuffer::remap(uint8_t*, size_t, size_t) { return nullptr; }

// Pages come by faults as they are first written; Windows has no call that
// makes a committed range resident without touching it.
void PageBuffer::populate() { populated_ = true; }

void PageBuffer::release(uint8_t* bytes, size_t) { VirtualFree(bytes, 0, MEM_RELEASE); }
