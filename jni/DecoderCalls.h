// How the entry points reach an object's decoder, safely from any thread.
//
// A call finds the receiver's entry in the registry (by its hashCode() and
// its identity) and holds the entry's lock for its whole work: calls on one
// object wait for each other, release waits for the calls in flight, and a
// decoder is never deleted while a call uses it.
#pragma once

#include <jni.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

#include "decode/WebPInternal.h"
#include "jni/DecoderRegistry.h"

// The receiver's own hashCode(), asked anew on every call so that the key
// follows the object and not anything cached here. Empty, with the VM's
// exception pending, when it cannot be asked or throws.
std::optional<int> decoderKey(JNIEnv* env, jobject receiver);

// The receiver's decoder, locked while this lives. Empty when the receiver
// has none (never initialised, released, or released while this waited for
// the lock), or when its key cannot be had (the VM's exception is then
// pending).
class LockedDecoder {
 public:
  LockedDecoder(JNIEnv* env, jobject receiver);
  // With the key that the Java side asked of the receiver itself.
  LockedDecoder(JNIEnv* env, jobject receiver, int key);
  LockedDecoder(const LockedDecoder&) = delete;
  LockedDecoder& operator=(const LockedDecoder&) = delete;

  explicit operator bool() const { return entry_ != nullptr && entry_->decoder() != nullptr; }
  WebPInternal* operator->() const { return entry_->decoder(); }
  // Counts anew, against the memory limit, what the decoder may hold now.
  void recountMemory() const { entry_->recount(); }

 private:
  void lock(JNIEnv* env, jobject receiver, int key);

  DecoderRegistry::Entry entry_;
  std::unique_lock<std::mutex> lock_;
};

// Registers `decoder` for the receiver under `key`, and deletes the decoder
// it had before, in one step against any other call on the receiver.
// Answers false, with the VM's exception pending, when the receiver cannot
// be referred to.
bool registerDecoder(JNIEnv* env, jobject receiver, int key, std::unique_ptr<WebPInternal> decoder);

// A decoder over a private copy of the array's first `length` bytes; a null
// array reads as empty. Inert when there is no memory for the copy.
std::unique_ptr<WebPInternal> decoderForCopyOf(JNIEnv* env, jbyteArray image, jsize length,
                                               WebPInternal::RefusalRecords records);

// Deletes the receiver's decoder, once the calls in flight on it are done.
void releaseDecoder(JNIEnv* env, jobject receiver, int key);

// Deletes the decoders of objects that have become unreachable.
void releaseUnreachable(JNIEnv* env);
