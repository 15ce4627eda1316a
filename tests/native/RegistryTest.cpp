#include <gtest/gtest.h>

#include <climits>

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
    EXPECT_EQ(WebPInternal::get(key), nullptr);

    WebPInternal::put(key, &first);
    EXPECT_EQ(WebPInternal::get(key), &first);
    EXPECT_EQ(WebPInternal::get(key == INT_MAX ? 0 : key + 1), nullptr);

    // A taken key keeps its first decoder.
    WebPInternal::put(key, &second);
    EXPECT_EQ(WebPInternal::get(key), &first);

    WebPInternal::remove(key);
    EXPECT_EQ(WebPInternal::get(key), nullptr);
    WebPInternal::remove(key);

    WebPInternal::put(key, &second);
    EXPECT_EQ(WebPInternal::get(key), &second);
    WebPInternal::remove(key);
  }
}

TEST_F(RegistryTest, EntriesOfDifferentKeysAreIndependent) {
  WebPInternal::put(-5, &first);
  WebPInternal::put(5, &second);
  WebPInternal::remove(-5);
  EXPECT_EQ(WebPInternal::get(-5), nullptr);
  EXPECT_EQ(WebPInternal::get(5), &second);
  WebPInternal::remove(5);
}

}  // namespace
