// How Java objects own what is native behind them: two ways, for two reasons.
//
// - Decoders are found through the registry, by the object's hashCode() and
//   its identity (see DecoderRegistry and DecoderCalls). Tessary's native
//   methods take that key (the object's hashCode()) rather than a handle, so
//   initialize, nextFrame and release find an object's decoder by it. The registry also gives each
//   decoder a lock, so that calls on one object wait for each other and
//   release waits for the calls in flight: a Tessary may be used from any
//   thread, as its users expect.
// - Everything else (animation encoders) is held by a handle: the native
//   object's address as a Java long, kept by the one Java object that made
//   it, which serialises its calls and never passes a handle on once it has
//   deleted it. No lookup and no key to collide: nothing more is needed.
//
// Both count what they may hold against the memory limit (HeldBytes) and are
// freed when their object is dropped unclosed (DroppedObjects on the Java
// side, Reclaim here).
#pragma once

#include <jni.h>

#include <memory>

// Handles are addresses; a jlong narrower than one (Windows' C long is 32
// bits, so a jni_md.h made for another system gives one) would cut them.
static_assert(sizeof(jlong) == 8 && sizeof(void*) <= sizeof(jlong), "a jlong holds an address");

// The handle that owns `native` from now on.
template <typename T>
jlong toHandle(std::unique_ptr<T> native) {
  return reinterpret_cast<jlong>(native.release());
}

// The native object behind a live handle.
template <typename T>
T& fromHandle(jlong handle) {
  return *reinterpret_cast<T*>(handle);
}

// Takes back ownership from a handle, which must not be used again.
template <typename T>
std::unique_ptr<T> takeHandle(jlong handle) {
  return std::unique_ptr<T>(reinterpret_cast<T*>(handle));
}
