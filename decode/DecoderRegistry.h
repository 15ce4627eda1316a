// The process-wide registry that maps decoder keys to the decoders that
// earlier calls from Java built, guarded by a lock of its own.
#pragma once

#include <jni.h>

#include <cstddef>
#include <functional>
#include <vector>

class WebPInternal;

class DecoderRegistry {
 public:
  // Entries do not own their decoders: whoever removes an entry deletes its
  // decoder. An entry may name its owner by a JNI weak reference, so that
  // the entries of owners that are gone can be found.
  struct Registration {
    WebPInternal* decoder = nullptr;
    jweak owner = nullptr;
  };

  static WebPInternal* get(int key);
  // Keeps an existing entry for the key.
  static void put(int key, WebPInternal* decoder, jweak owner = nullptr);
  static void remove(int key);
  // Removes the entry of `key` and hands it over; an empty one when none.
  static Registration take(int key);
  // Removes every entry with an owner that `gone` reports gone, and hands
  // them over. `gone` runs under the registry's lock.
  static std::vector<Registration> takeOrphans(const std::function<bool(jweak)>& gone);
  static size_t size();
};
