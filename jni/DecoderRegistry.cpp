/*
 * Keeps decoder entries in one process-wide map, filed by hash key and guarded by a single mutex.
 * Removal hands the entry back instead of discarding its decoder under that mutex, so the caller
 * can wait for the entry's own lock without blocking lookups. A call that found the entry earlier
 * still shares it, and sees a null decoder once it has been discarded.
 */
#include "jni/DecoderRegistry.h"

#include <iterator>
#include <unordered_map>

namespace {

struct Entries {
  std::mutex mutex;
  std::unordered_multimap<int, DecoderRegistry::Entry> byKey;
};

// Never destroyed: the reaper thread may still sweep while the process exits
// and static objects go.
Entries& entries() {
  static Entries* const instance = new Entries;
  return *instance;
}

// The owner's entry under `key`, with the registry locked.
auto ownEntry(Entries& registry, int key, const DecoderRegistry::Owns& owns) {
  // Different objects can share a hash code, so the key only narrows the search and owns decides.
  const auto range = registry.byKey.equal_range(key);
  for (auto entry = range.first; entry != range.second; ++entry) {
    if (owns(entry->second->owner())) return entry;
  }
  return registry.byKey.end();
}

DecoderRegistry::Entry erase(Entries& registry, decltype(registry.byKey)::iterator entry) {
  // Moved out first, since erasing destroys the map's element.
  DecoderRegistry::Entry taken = std::move(entry->second);
  registry.byKey.erase(entry);
  return taken;
}

}  // namespace

WeakOwner::~WeakOwner() {
  // A JNIEnv belongs to one thread, and the last holder may be on another than the creator's, so
  // it is fetched here.
  JNIEnv* env = nullptr;
  if (vm_ != nullptr && vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) {
    env->DeleteWeakGlobalRef(ref_);
  }
}

// held_ reads the member, as the parameter is already moved from; decoder_ must therefore be
// declared before held_, and be non-null.
DecoderEntry::DecoderEntry(std::unique_ptr<WebPInternal> decoder, std::unique_ptr<WeakOwner> owner)
    : decoder_(std::move(decoder)),
      held_(NativeMemory::Holder::Decoders, decoder_->bytesHeld()),
      owner_(std::move(owner)) {}

void DecoderEntry::discard() {
  decoder_.reset();
  held_.recount(0);
}

DecoderRegistry::Entry DecoderRegistry::find(int key, const Owns& owns) {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto entry = ownEntry(registry, key, owns);
  return entry == registry.byKey.end() ? nullptr : entry->second;
}

// Removal and insertion share one lock, so no lookup finds the receiver without an entry in
// between.
DecoderRegistry::Entry DecoderRegistry::replace(int key, Entry entry, const Owns& owns) {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto previous = ownEntry(registry, key, owns);
  Entry taken = previous == registry.byKey.end() ? nullptr : erase(registry, previous);
  registry.byKey.emplace(key, std::move(entry));
  return taken;
}

DecoderRegistry::Entry DecoderRegistry::take(int key, const Owns& owns) {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto entry = ownEntry(registry, key, owns);
  return entry == registry.byKey.end() ? nullptr : erase(registry, entry);
}

std::vector<DecoderRegistry::Entry> DecoderRegistry::takeOrphans(const std::function<bool(jweak)>& gone) {
  std::vector<Entry> orphans;
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto entry = registry.byKey.begin(); entry != registry.byKey.end();) {
    if (gone(entry->second->owner())) {
      // Erasing invalidates this iterator only, so its successor is taken beforehand.
      const auto next = std::next(entry);
      orphans.push_back(erase(registry, entry));
      entry = next;
    } else {
      ++entry;
    }
  }
  return orphans;
}

size_t DecoderRegistry::size() {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.byKey.size();
}
