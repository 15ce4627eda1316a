// The process-wide registry of the image decoders that calls from Java built,
// guarded by a lock of its own.
//
// Entries are found by their owner's key (the Java object's hashCode()) and
// told apart by the owner itself, named by a JNI weak reference: two live
// owners with one key each have their own entry, and a key never leads one
// owner to another's decoder. An entry is shared: a call that found it keeps
// it alive to its end, even when release takes it out of the registry
// meanwhile, and the entry's lock serialises the calls on its decoder.
//
// Why decoders are found by key while every other native is held by a
// handle: see jni/NativeHandle.h.
#pragma once

#include <jni.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "decode/WebPInternal.h"
#include "jni/NativeMemory.h"

// A weak reference to the Java object that owns a decoder, deleted with its
// holder, on whichever Java thread lets the holder go. Without a VM (native
// tests name owners by made-up references) there is nothing to delete.
class WeakOwner {
 public:
  WeakOwner(JavaVM* vm, jweak ref) : vm_(vm), ref_(ref) {}
  WeakOwner(const WeakOwner&) = delete;
  WeakOwner& operator=(const WeakOwner&) = delete;
  ~WeakOwner();

  jweak get() const { return ref_; }

 private:
  JavaVM* const vm_;
  const jweak ref_;
};

class DecoderEntry {
 public:
  DecoderEntry(std::unique_ptr<WebPInternal> decoder, std::unique_ptr<WeakOwner> owner);
  DecoderEntry(const DecoderEntry&) = delete;
  DecoderEntry& operator=(const DecoderEntry&) = delete;

  // Held for every use of the decoder.
  std::mutex& lock() { return mutex_; }
  // Null once discarded; with the lock held.
  WebPInternal* decoder() const { return decoder_.get(); }
  // Deletes the decoder and stops counting its memory; with the lock held.
  void discard();
  // Counts anew what the decoder may hold now; with the lock held.
  void recount() { held_.recount(decoder_->bytesHeld()); }
  // What the decoder is counted for; with the lock held.
  size_t bytes() const { return held_.bytes(); }

  jweak owner() const { return owner_->get(); }

 private:
  std::mutex mutex_;
  std::unique_ptr<WebPInternal> decoder_;
  // Counted against the native memory limit until the decoder is deleted.
  HeldBytes held_;
  const std::unique_ptr<WeakOwner> owner_;
};

class DecoderRegistry {
 public:
  using Entry = std::shared_ptr<DecoderEntry>;
  // Whether a weak reference names the caller's own object. It runs under
  // the registry's lock.
  using Owns = std::function<bool(jweak owner)>;

  // The entry of the owner that `owns` recognises, under `key`; null when
  // it has none.
  static Entry find(int key, const Owns& owns);
  // Registers `entry` under `key` and, in the same step, takes out the entry
  // that the same owner had before; answers that one (null when none).
  static Entry replace(int key, Entry entry, const Owns& owns);
  // Takes out the owner's entry and answers it; null when it has none.
  static Entry take(int key, const Owns& owns);
  // Takes out every entry whose owner `gone` reports gone, and answers them.
  // `gone` runs under the registry's lock.
  static std::vector<Entry> takeOrphans(const std::function<bool(jweak owner)>& gone);

  static size_t size();
};
