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
// The registry also counts the native memory that its decoders may hold,
// and keeps the limit past which dropped objects are looked for.
#pragma once

#include <jni.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "WebPInternal.h"

class DecoderEntry {
 public:
  // `owner` names the Java object; whoever takes the entry out of the
  // registry deletes that reference.
  DecoderEntry(std::unique_ptr<WebPInternal> decoder, jweak owner);
  DecoderEntry(const DecoderEntry&) = delete;
  DecoderEntry& operator=(const DecoderEntry&) = delete;

  // Held for every use of the decoder.
  std::mutex& lock() { return mutex_; }
  // Null once discarded; with the lock held.
  WebPInternal* decoder() const { return decoder_.get(); }
  // Deletes the decoder; with the lock held.
  void discard() { decoder_.reset(); }

  jweak owner() const { return owner_; }
  // What the decoder may hold at most, counted while the entry is registered.
  size_t bytes() const { return bytes_; }

 private:
  std::mutex mutex_;
  std::unique_ptr<WebPInternal> decoder_;
  const jweak owner_;
  const size_t bytes_;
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
  // What the registered decoders may hold at most, in bytes.
  static size_t bytesHeld();

  // When registered decoders would hold more than this, the objects that
  // were dropped without release are looked for before a new one is built.
  static constexpr size_t kDefaultMemoryLimit = size_t{64} << 20;
  static size_t memoryLimit();
  static void setMemoryLimit(size_t bytes);
};
