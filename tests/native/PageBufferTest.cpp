#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "AddressSpace.h"
#include "pixels/PageBuffer.h"

namespace {

// The process's address space in KiB: what a block that is not given back
// in full would leave behind.
long mappedKiB() {
  const std::optional<size_t> bytes = mappedBytes();
  return bytes ? static_cast<long>(*bytes >> 10) : -1;
}

}  // namespace

// Below, at and around a huge page, and a 1080p canvas: every block is zeroed
// and writable to its last byte before and after it is populated, and the
// larger ones start on a huge page boundary.
TEST(PageBufferTest, BlocksAreZeroedWritableAndLargeOnesStartOnAHugePage) {
  constexpr size_t kHugePage = size_t{2} << 20;
  for (const size_t bytes :
       {size_t{1}, size_t{4096}, kHugePage - 1, kHugePage, kHugePage + 1, size_t{1920} * 1080 * 4}) {
    PageBuffer block = PageBuffer::allocate(bytes);
    ASSERT_TRUE(block) << bytes;
    EXPECT_EQ(block.get()[0], 0) << bytes;
    EXPECT_EQ(block.get()[bytes - 1], 0) << bytes;
    block.get()[bytes - 1] = 1;
    block.populate();
    EXPECT_EQ(block.get()[bytes - 1], 1) << bytes;
    block.get()[0] = 2;
#ifndef _WIN32
    // Windows gives huge pages to privileged processes alone, and not on request.
    if (bytes >= kHugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kHugePage, 0u) << bytes;
    }
#endif
  }
  EXPECT_FALSE(PageBuffer::allocate(0));
  EXPECT_FALSE(PageBuffer::allocate(SIZE_MAX - 1));
}

// A block given up, moved or replaced leaves no mapping behind: the trimmed
// ends of an aligned block are returned at once, the rest when its owner goes.
TEST(PageBufferTest, GivenUpBlocksLeaveNoMappingBehind) {
  const long before = mappedKiB();
  for (int round = 0; round < 50; ++round) {
    PageBuffer first = PageBuffer::allocate((size_t{3} << 20) + 12345);
    PageBuffer second = PageBuffer::allocate(4096);
    first.populate();
    second = std::move(first);
    PageBuffer third(std::move(second));
    ASSERT_TRUE(third);
  }
  // 50 rounds that each left a trimmed end of up to 2 MiB behind would add
  // tens of MiB.
  EXPECT_LE(mappedKiB(), before + 4096);
}

// A block that grows keeps its bytes, wherever it lands, and its new part is
// zeroed and writable; growing, however often, leaves no mapping behind.
TEST(PageBufferTest, AGrowingBlockKeepsItsBytes) {
  const long before = mappedKiB();
  for (int round = 0; round < 20; ++round) {
    PageBuffer block = PageBuffer::allocate(1000);
    ASSERT_TRUE(block);
    for (size_t i = 0; i < 1000; ++i) block.get()[i] = static_cast<uint8_t>(i * 7 + round);
    size_t filled = 1000;
    for (size_t bytes = 5000; bytes < (size_t{16} << 20); bytes = bytes * 3) {
      // Another mapping beside it, so that the block must move now and then.
      PageBuffer neighbour = PageBuffer::allocate(4096);
      ASSERT_TRUE(block.grow(bytes));
      ASSERT_EQ(block.size(), bytes);
      for (size_t i = 0; i < filled; ++i) ASSERT_EQ(block.get()[i], static_cast<uint8_t>(i * 7 + round)) << i;
      for (size_t i = filled; i < bytes; i += 997) ASSERT_EQ(block.get()[i], 0) << i;
      ASSERT_EQ(block.get()[bytes - 1], 0);
      for (size_t i = filled; i < bytes; ++i) block.get()[i] = static_cast<uint8_t>(i * 7 + round);
      filled = bytes;
    }
    EXPECT_TRUE(block.grow(10)) << "no shorter than it is";
  }
  EXPECT_LE(mappedKiB(), before + 4096);
}
