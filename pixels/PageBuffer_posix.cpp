// POSIX: pages from mmap; on Linux (and Android) grown by mremap and made
// resident by madvise, calls that other systems (macOS) lack.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "pixels/PageBuffer.h"

// Linux's own number, for headers older than the call.
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

namespace {
// The huge page of x86-64 and of arm64 with 4 KiB pages; elsewhere the
// alignment costs nothing and the request is ignored.
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

PageBuffer PageBuffer::allocate(size_t bytes) {
  if (bytes == 0) return {};
  if (bytes < kHugePage) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return {};
    return PageBuffer(static_cast<uint8_t*>(pages), bytes);
  }
  // Larger blocks start on a huge page boundary, so that every whole huge
  // page within them can be one: a mapping of the block plus one huge page,
  // trimmed at both ends.
  if (bytes > std::numeric_limits<size_t>::max() - kHugePage) return {};
  const size_t span = bytes + kHugePage;
  void* pages = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return {};
  const auto first = reinterpret_cast<uintptr_t>(pages);
  const uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  // Android on arm64 may run with 16 KiB pages.
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t end = start + ((bytes + page - 1) & ~(page - 1));
  if (start > first) munmap(pages, start - first);
  if (first + span > end) munmap(reinterpret_cast<void*>(end), first + span - end);
  return PageBuffer(reinterpret_cast<uint8_t*>(start), bytes);
}

uint8_t* PageBuffer::remap([[maybe_unused]] uint8_t* bytes, [[maybe_unused]] size_t size,
                           [[maybe_unused]] size_t larger) {
#ifdef __linux__
  void* pages = mremap(bytes, size, larger, MREMAP_MAYMOVE);
  return pages == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pages);
#else
  return nullptr;
#endif
}

void PageBuffer::populate() {
  if (populated_ || bytes_ == nullptr) return;
  populated_ = true;
#ifdef __linux__
  if (size_ >= kHugePage) madvise(bytes_, size_, MADV_HUGEPAGE);
  // A failure (an old kernel, no memory yet) leaves the pages to come by
  // faults, as they would have.
  madvise(bytes_, size_, MADV_POPULATE_WRITE);
#endif
}

void PageBuffer::release(uint8_t* bytes, size_t size) { munmap(bytes, size); }
