// The process-wide limits of the library, in one place, and the native
// memory held behind Java objects, counted against one of them.
//
// - What one image may ask for (see ImageLimits): handed to every decoder and
//   GIF conversion when it starts; those keep no limits of their own.
// - The native memory limit: when the natives of decoders and animation
//   encoders would hold more, those of dropped objects are reclaimed first
//   (see Reclaim). Each native counts what it may hold through a HeldBytes
//   for as long as it lives.
//
// No JNI here, so that native tests can drive it. Threads: everything may be
// called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/ImageLimits.h"

namespace NativeMemory {

constexpr size_t kDefaultMemoryLimit = size_t{64} << 20;
size_t memoryLimit();
void setMemoryLimit(size_t bytes);

// What a new image may ask for; images accepted earlier keep what they had.
ImageLimits imageLimits();
void setPixelBudget(uint64_t pixels);
void setWorkPerByte(uint64_t pixels);

// Who holds counted bytes.
enum class Holder { Decoders, Encoders };
// What the natives of one kind, or of both, may hold now.
size_t held(Holder holder);
size_t held();

// Before natives of `bytes` more are built: whether the natives of dropped
// objects should be looked for first. They should when decoders and
// encoders would then hold more than the memory limit, unless what they
// hold has not doubled since the last look (an application that holds more
// than the limit on purpose does not pay for a collection at every new
// native). reclaimed() says that a look was made.
bool shouldReclaimFor(size_t bytes);
void reclaimed();

}  // namespace NativeMemory

// Bytes counted against the memory limit while this lives.
class HeldBytes {
 public:
  HeldBytes(NativeMemory::Holder holder, size_t bytes);
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes();

  size_t bytes() const { return bytes_; }
  // Counts `bytes` from now on instead. The caller serialises it with the
  // native it counts for.
  void recount(size_t bytes);

 private:
  const NativeMemory::Holder holder_;
  size_t bytes_;
};
