// Freeing the natives of Java objects that were dropped without close():
// decoders found through their owners' weak references, encoders through the
// Java side's reaper, once the collector has found them unreachable.
#pragma once

#include <jni.h>

#include <cstddef>

// Before natives of `bytes` more bytes are built: when decoders and encoders
// would then hold more than the memory limit (see NativeMemory), frees those
// of objects that are gone, asking the VM for a collection when that is not
// enough. Returns false, with the VM's exception pending, when the
// collection fails.
bool makeRoomFor(JNIEnv* env, size_t bytes);
