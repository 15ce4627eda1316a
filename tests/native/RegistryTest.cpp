/*
 * Checks how the registry finds, replaces and takes decoder entries by an integer key together
 * with a predicate on the entry's owner. The key alone doesn't identify an entry, as two owners
 * may use the same one. The registry is reached through static calls and shared by the tests, so
 * each takes out what it put in. The last test leaves the registry aside and follows an entry's
 * share of the native memory count.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "jni/DecoderRegistry.h"

namespace {

// Owners stand in for Java objects: a registry entry names its owner by a
// JNI weak reference, which here is just a distinct pointer.
jweak owner(uintptr_t id) { return reinterpret_cast<jweak>(id); }

// Matches an entry by comparing its stored reference with `who`, which works here because each id
// gives a distinct pointer value.
DecoderRegistry::Owns ownedBy(jweak who) {
  return [who](jweak entryOwner) { return entryOwner == who; };
}

// The decoder gets no image bytes: these tests compare entries by identity and never decode.
DecoderRegistry::Entry entryFor(jweak who) {
  return std::make_shared<DecoderEntry>(std::make_unique<WebPInternal>(nullptr, 0),
                                        std::make_unique<WeakOwner>(nullptr, who));
}

TEST(RegistryTest, KeysOfEverySignBehaveAlike) {
  for (int key : {0, 1, -1, 7, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(key);
    const jweak first = owner(1);
    EXPECT_EQ(DecoderRegistry::find(key, ownedBy(first)), nullptr);

    const DecoderRegistry::Entry entry = entryFor(first);
    EXPECT_EQ(DecoderRegistry::replace(key, entry, ownedBy(first)), nullptr);
    EXPECT_EQ(DecoderRegistry::find(key, ownedBy(first)), entry);
    // A neighbouring key must find nothing. INT_MAX has no successor, and adding 1 would overflow
    // a signed int, so 0 is looked up instead.
    EXPECT_EQ(DecoderRegistry::find(key == INT_MAX ? 0 : key + 1, ownedBy(first)), nullptr);

    EXPECT_EQ(DecoderRegistry::take(key, ownedBy(first)), entry);
    EXPECT_EQ(DecoderRegistry::find(key, ownedBy(first)), nullptr);
    // Taking removes the entry, so a second take finds nothing and returns null.
    EXPECT_EQ(DecoderRegistry::take(key, ownedBy(first)), nullptr);
  }
  // Holds only if the tests run before this one in the same process also emptied the registry.
  EXPECT_EQ(DecoderRegistry::size(), 0u);
}

TEST(RegistryTest, OwnersSharingAKeyEachKeepTheirOwnDecoder) {
  const jweak first = owner(1);
  const jweak second = owner(2);
  const DecoderRegistry::Entry firstEntry = entryFor(first);
  const DecoderRegistry::Entry secondEntry = entryFor(second);
  DecoderRegistry::replace(42, firstEntry, ownedBy(first));
  EXPECT_EQ(DecoderRegistry::find(42, ownedBy(second)), nullptr);
  // Null, though the key is in use: replace looks for an earlier entry of this owner, not of the
  // key.
  EXPECT_EQ(DecoderRegistry::replace(42, secondEntry, ownedBy(second)), nullptr);

  EXPECT_EQ(DecoderRegistry::find(42, ownedBy(first)), firstEntry);
  EXPECT_EQ(DecoderRegistry::find(42, ownedBy(second)), secondEntry);
  EXPECT_EQ(DecoderRegistry::take(42, ownedBy(first)), firstEntry);
  EXPECT_EQ(DecoderRegistry::find(42, ownedBy(second)), secondEntry);
  EXPECT_EQ(DecoderRegistry::take(42, ownedBy(second)), secondEntry);
}

TEST(RegistryTest, ReplaceHandsBackTheOwnersEarlierEntryInTheSameStep) {
  const jweak who = owner(3);
  const DecoderRegistry::Entry earlier = entryFor(who);
  const DecoderRegistry::Entry later = entryFor(who);
  DecoderRegistry::replace(5, earlier, ownedBy(who));
  EXPECT_EQ(DecoderRegistry::replace(5, later, ownedBy(who)), earlier);
  // The later entry took the earlier one's place instead of joining it.
  EXPECT_EQ(DecoderRegistry::size(), 1u);
  EXPECT_EQ(DecoderRegistry::find(5, ownedBy(who)), later);
  DecoderRegistry::take(5, ownedBy(who));
}

TEST(RegistryTest, OrphansAreTakenOut) {
  const DecoderRegistry::Entry kept = entryFor(owner(10));
  const DecoderRegistry::Entry gone = entryFor(owner(11));
  DecoderRegistry::replace(1, kept, ownedBy(owner(10)));
  DecoderRegistry::replace(2, gone, ownedBy(owner(11)));
  // The predicate chooses by owner whatever the key: the entry under key 2 comes out, and the one
  // under key 1 stays.
  const auto orphans = DecoderRegistry::takeOrphans([](jweak entryOwner) { return entryOwner == owner(11); });
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(orphans.front(), gone);
  EXPECT_EQ(DecoderRegistry::find(1, ownedBy(owner(10))), kept);
  DecoderRegistry::take(1, ownedBy(owner(10)));
}

// A decoder is counted against the memory limit from its entry's making
// until it is discarded, at what it may hold after every recount.
TEST(RegistryTest, MemoryIsCountedUntilTheDecoderIsDiscarded) {
  // The count is a total over all decoders, so the test compares against its value beforehand
  // instead of zero.
  const size_t before = NativeMemory::held(NativeMemory::Holder::Decoders);
  const DecoderRegistry::Entry entry = entryFor(owner(12));
  const size_t counted = entry->bytes();
  EXPECT_GT(counted, 0u);
  EXPECT_EQ(NativeMemory::held(NativeMemory::Holder::Decoders), before + counted);
  // Discarding ends the count at once, although `entry` still holds the object; from then on its
  // decoder is null.
  entry->discard();
  EXPECT_EQ(NativeMemory::held(NativeMemory::Holder::Decoders), before);
  EXPECT_EQ(entry->decoder(), nullptr);
}

}  // namespace
