/*
 * Maps integer keys to decoders and their weak owner references, behind one mutex that every
 * operation holds for its whole length. The lock covers the map only: a decoder returned by a
 * lookup is not kept alive by it.
 */
#include "DecoderRegistry.h"

#include <map>
#include <mutex>

namespace {

struct Entries {
  std::mutex mutex;
  std::map<int, DecoderRegistry::Registration> byKey;
};

// Never destroyed: the reaper thread may still sweep while the process exits
// and static objects go.
Entries& entries() {
  static Entries* const instance = new Entries;
  return *instance;
}

}  // namespace

WebPInternal* DecoderRegistry::get(int key) {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto entry = registry.byKey.find(key);
  return entry == registry.byKey.end() ? nullptr : entry->second.decoder;
}

void DecoderRegistry::put(int key, WebPInternal* decoder, jweak owner) {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  // A key already present keeps its old entry.
  registry.byKey.emplace(key, Registration{decoder, owner});
}

void DecoderRegistry::remove(int key) {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  registry.byKey.erase(key);
}

// Finding and erasing under one lock means that two callers racing on a key cannot both receive
// its registration.
DecoderRegistry::Registration DecoderRegistry::take(int key) {
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto entry = registry.byKey.find(key);
  if (entry == registry.byKey.end()) return {};
  const Registration taken = entry->second;
  registry.byKey.erase(entry);
  return taken;
}

// The callback runs with the mutex held, so it must not call back into the registry. Entries
// without an owner are never orphans.
std::vector<DecoderRegistry::Registration> DecoderRegistry::takeOrphans(
    const std::function<bool(jweak)>& gone) {
  std::vector<Registration> orphans;
  Entries& registry = entries();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto entry = registry.byKey.begin(); entry != registry.byKey.end();) {
    if (entry->second.owner != nullptr && gone(entry->second.owner)) {
      orphans.push_back(entry->second);
      entry = registry.byKey.erase(entry);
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
