// The process-wide limits of the library, in one place: what the natives
// behind Java objects may hold, decoders and animation encoders, against one
// memory limit, and the reclaiming of dropped objects' natives when that
// limit is passed; and what one image may ask for (see ImageLimits), which
// the bridge hands to every decoder and GIF conversion it starts.
//
// Decoders are counted by their registry. Encoders are counted here: their
// Java objects hold them by handle, and a dropped one is freed by the same
// reaper, once the collector has found it unreachable.
//
// Threads: every function may be called from any thread.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "ImageLimits.h"

namespace NativeMemory {

// When decoders and encoders would hold more than this, the objects that were
// dropped without release are looked for before a new one is built.
constexpr size_t kDefaultMemoryLimit = size_t{64} << 20;
size_t memoryLimit();
void setMemoryLimit(size_t bytes);

// What a new image may ask for; images accepted earlier keep what they had.
ImageLimits imageLimits();
void setPixelBudget(uint64_t pixels);
void setWorkPerByte(uint64_t pixels);

// What live animation encoders may hold, in bytes.
size_t heldByEncoders();
void countEncoderBytes(size_t bytes);
void uncountEncoderBytes(size_t bytes);

// Before natives of `bytes` more bytes are built: when decoders and encoders
// would then hold more than the memory limit, frees those of objects that
// are gone, asking the VM for a collection when that is not enough. Returns
// false, with the VM's exception pending, when the collection fails.
bool makeRoomFor(JNIEnv* env, size_t bytes);

}  // namespace NativeMemory
