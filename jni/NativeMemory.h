// What the natives behind Java objects may hold, decoders and animation
// encoders, against one limit, and the reclaiming of dropped objects' natives
// when that limit is passed.
//
// Decoders are counted by their registry. Encoders are counted here: their
// Java objects hold them by handle, and a dropped one is freed by the same
// reaper, once the collector has found it unreachable.
#pragma once

#include <jni.h>

#include <cstddef>

namespace NativeMemory {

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
