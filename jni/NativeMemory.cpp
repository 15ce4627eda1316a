/*
 * Keeps the limits and the two byte counts in process-wide atomics. HeldBytes objects move the
 * counts, and shouldReclaimFor weighs their sum against the memory limit. After each look the
 * caller reports reclaimed(), which sets the threshold for the next one.
 */
#include "jni/NativeMemory.h"

#include <atomic>

namespace {

std::atomic<size_t> memoryLimit{NativeMemory::kDefaultMemoryLimit};
std::atomic<uint64_t> pixelBudget{ImageLimits::kDefaultPixelBudget};
std::atomic<uint64_t> workPerByte{ImageLimits::kDefaultWorkPerByte};

std::atomic<size_t> decoderBytes{0};
std::atomic<size_t> encoderBytes{0};

// Held bytes over the memory limit up to which shouldReclaimFor does not
// look again: twice what the live natives held after the last look. 0 while
// they fit the limit.
std::atomic<size_t> reclaimThreshold{0};

std::atomic<size_t>& countOf(NativeMemory::Holder holder) {
  return holder == NativeMemory::Holder::Decoders ? decoderBytes : encoderBytes;
}

}  // namespace

// The leading :: picks the atomic above rather than this function of the same name. Relaxed order
// is enough, as no other data is published through a limit.
size_t NativeMemory::memoryLimit() { return ::memoryLimit.load(std::memory_order_relaxed); }

void NativeMemory::setMemoryLimit(size_t bytes) { ::memoryLimit.store(bytes, std::memory_order_relaxed); }

ImageLimits NativeMemory::imageLimits() {
  ImageLimits limits;
  limits.pixelBudget = ::pixelBudget.load(std::memory_order_relaxed);
  limits.workPerByte = ::workPerByte.load(std::memory_order_relaxed);
  return limits;
}

void NativeMemory::setPixelBudget(uint64_t pixels) { ::pixelBudget.store(pixels, std::memory_order_relaxed); }

void NativeMemory::setWorkPerByte(uint64_t pixels) { ::workPerByte.store(pixels, std::memory_order_relaxed); }

size_t NativeMemory::held(Holder holder) { return countOf(holder).load(); }

size_t NativeMemory::held() { return decoderBytes.load() + encoderBytes.load(); }

// With a limit of 64 MiB and 80 held after a look, the threshold is 160: needing 100 gives false,
// needing 170 gives true. Fitting the limit again resets it.
bool NativeMemory::shouldReclaimFor(size_t bytes) {
  const size_t needed = held() + bytes;
  if (needed <= memoryLimit()) {
    reclaimThreshold.store(0);
    return false;
  }
  return needed > reclaimThreshold.load();
}

// Call after the freeing, since the threshold is taken from what is still held.
void NativeMemory::reclaimed() { reclaimThreshold.store(2 * held()); }

HeldBytes::HeldBytes(NativeMemory::Holder holder, size_t bytes) : holder_(holder), bytes_(bytes) {
  countOf(holder_) += bytes_;
}

HeldBytes::~HeldBytes() { countOf(holder_) -= bytes_; }

void HeldBytes::recount(size_t bytes) {
  // Shrinking wraps around in unsigned arithmetic and still comes out right: from 100 to 40 the
  // count falls by 60.
  countOf(holder_) += bytes - bytes_;
  bytes_ = bytes;
}
