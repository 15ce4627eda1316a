// Each thread has its own object, made at its first use and destroyed, whole,
// when the thread ends: many threads at once, ending while others start, and
// the heap busy meanwhile (where a thread's storage went back to the heap
// before its objects' destructors ran, they would find it overwritten).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "log/PerThread.h"

namespace {

std::atomic<int> made{0};
std::atomic<int> endedWhole{0};
std::atomic<int> endedSpoilt{0};

struct Tracked {
  static constexpr unsigned kWhole = 0x5EA51DE5u;
  unsigned mark = kWhole;
  std::vector<int> values = std::vector<int>(64, 7);
  Tracked() { ++made; }
  ~Tracked() {
    const bool whole = mark == kWhole && values.size() == 64 && values[63] == 7;
    ++(whole ? endedWhole : endedSpoilt);
  }
};

}  // namespace

TEST(PerThreadTest, EachThreadsObjectIsMadeOnceAndEndsWholeWithItsThread) {
  constexpr int kRounds = 40;
  constexpr int kThreads = 8;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([] {
        Tracked& mine = perThread<Tracked>();
        EXPECT_EQ(&mine, &perThread<Tracked>()) << "one object a thread";
        for (int k = 0; k < 50; ++k) {
          void* churn = std::malloc(96);
          std::memset(churn, 0xAB, 96);
          std::free(churn);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(made.load(), kRounds * kThreads);
  EXPECT_EQ(endedWhole.load(), kRounds * kThreads);
  EXPECT_EQ(endedSpoilt.load(), 0);
}
