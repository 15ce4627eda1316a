#include <gtest/gtest.h>

#include <climits>

#include "DecoderRegistry.h"
#include "WebPInternal.h"

namespace {

// Inert decoders: the registry only stores pointers.
class RegistryTest : public testing::Test {
 protected:
  WebPInternal first{nullptr, 0};
  WebPInternal second{nullptr, 0};
};

TEST_F(RegistryTest, KeysOfEverySignBehaveAlike) {
  for (int key : {0, 1, -1, 7, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(DecoderRegistry::get(key), nullptr);

    DecoderRegistry::put(key, &first);
    EXPECT_EQ(DecoderRegistry::get(key), &first);
    EXPECT_EQ(DecoderRegistry::get(key == INT_MAX ? 0 : key + 1), nullptr);

    // A taken key keeps its first decoder.
    DecoderRegistry::put(key, &second);
    EXPECT_EQ(DecoderRegistry::get(key), &first);

    DecoderRegistry::remove(key);
    EXPECT_EQ(DecoderRegistry::get(key), nullptr);
    DecoderRegistry::remove(key);

    DecoderRegistry::put(key, &second);
    EXPECT_EQ(DecoderRegistry::get(key), &second);
    DecoderRegistry::remove(key);
  }
}

TEST_F(RegistryTest, EntriesOfDifferentKeysAreIndependent) {
  DecoderRegistry::put(-5, &first);
  DecoderRegistry::put(5, &second);
  DecoderRegistry::remove(-5);
  EXPECT_EQ(DecoderRegistry::get(-5), nullptr);
  EXPECT_EQ(DecoderRegistry::get(5), &second);
  DecoderRegistry::remove(5);
}

}  // namespace
