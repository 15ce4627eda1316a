#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "compose/SlotTable.h"

namespace {

// Keys that come and go in clusters, as the pixels along a frame's edges
// do, and colliding homes: every key keeps its slot through every removal
// of its neighbours, and growth.
TEST(SlotTableTest, KeepsEverySlotThroughInsertsAndRemovals) {
  std::mt19937 random(5);
  SlotTable table;
  std::unordered_map<uint64_t, uint32_t> expected;
  for (int round = 0; round < 20000; ++round) {
    const uint64_t key = random() % 3000 + (round % 7 == 0 ? uint64_t{1} << 40 : 0);
    const auto found = expected.find(key);
    if (found == expected.end()) {
      table.insert(key, static_cast<uint32_t>(round));
      expected.emplace(key, static_cast<uint32_t>(round));
    } else {
      ASSERT_EQ(table.erase(key), found->second) << "round " << round;
      expected.erase(found);
    }
    ASSERT_EQ(table.size(), expected.size());
    if (round % 500 == 0) {
      for (const auto& [kept, slot] : expected) ASSERT_EQ(table.at(kept), slot) << "round " << round;
    }
  }
  table.clear();
  EXPECT_TRUE(table.empty());
}

}  // namespace
