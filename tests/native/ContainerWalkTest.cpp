// The container walk read in pieces: whatever the pieces, it finds the frames
// that one walk over the whole file finds, each as soon as its bytes have
// come, reads every byte once in all, and meets a chunk that cannot be right
// no later than the whole file's walk does.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "TestAnimations.h"
#include "decode/ContainerWalk.h"

namespace {

struct Walked {
  std::vector<Frame> frames;
  ContainerWalk::Step last = ContainerWalk::Step::NeedBytes;
  // How many bytes had come when each frame was found, and when the walk
  // stopped for good.
  std::vector<size_t> foundAt;
  size_t stoppedAt = 0;
};

// Walks `bytes` handed over in pieces that end at `cuts` (ascending), then
// at the end; the block is the whole file from the start, as a stream's
// block holds the declared size, but the walk is told only what has come.
Walked walkInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts) {
  Walked walked;
  ContainerWalk walk(bytes.data());
  size_t available = 0;
  const auto found = [&](const Frame& frame) {
    walked.frames.push_back(frame);
    walked.foundAt.push_back(available);
    return ContainerWalk::Found::Taken;
  };
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (const size_t end : ends) {
    available = end;
    walked.last = walk.advance(available, found);
    if (walked.last != ContainerWalk::Step::NeedBytes) {
      walked.stoppedAt = available;
      break;
    }
  }
  return walked;
}

std::vector<size_t> randomCuts(size_t size, std::mt19937& random) {
  std::vector<size_t> cuts;
  for (size_t at = 0; size > 1;) {
    at += 1 + random() % std::max<size_t>(1, size / 6);
    if (at >= size) break;
    cuts.push_back(at);
  }
  return cuts;
}

// The bytes of a frame's chunk (header and payload) lie within the file's
// first `available` bytes.
bool foundAsSoonAsItsBytesCame(const std::vector<uint8_t>& bytes, const Frame& frame, size_t foundAt) {
  const size_t frameEnd = static_cast<size_t>(frame.bytes - bytes.data()) + frame.size;
  return foundAt >= frameEnd;
}

}  // namespace

TEST(ContainerWalkTest, PiecesOfAnySizeFindTheFramesOfOneWalk) {
  std::mt19937 random(5);
  std::vector<NamedAnimation> cases = randomAnimations();
  cases.resize(60);
  for (const NamedAnimation& animation : namedAnimations()) {
    if (animation.bytes.size() < 200000) cases.push_back(animation);
  }
  for (const NamedAnimation& animation : cases) {
    const Walked whole = walkInPieces(animation.bytes, {});
    ASSERT_EQ(whole.last, ContainerWalk::Step::Ended) << animation.name;
    ASSERT_FALSE(whole.frames.empty()) << animation.name;
    std::vector<std::vector<size_t> > splits = {randomCuts(animation.bytes.size(), random),
                                                randomCuts(animation.bytes.size(), random)};
    if (animation.bytes.size() < 4000) splits.push_back(everyByte(animation.bytes.size()));
    for (const std::vector<size_t>& cuts : splits) {
      const Walked pieces = walkInPieces(animation.bytes, cuts);
      EXPECT_EQ(pieces.last, ContainerWalk::Step::Ended) << animation.name;
      ASSERT_EQ(pieces.frames, whole.frames) << animation.name << " in " << cuts.size() + 1 << " pieces";
      for (size_t i = 0; i < pieces.frames.size(); ++i) {
        EXPECT_TRUE(foundAsSoonAsItsBytesCame(animation.bytes, pieces.frames[i], pieces.foundAt[i]))
            << animation.name << " frame " << i;
      }
    }
  }
}

// One byte at a time, a frame is found with its chunk's last byte, not when
// the next chunk's header has come.
TEST(ContainerWalkTest, AFrameIsFoundWithItsChunksLastByte) {
  for (const NamedAnimation& animation : {randomAnimations()[3], randomAnimations()[7]}) {
    const Walked walked = walkInPieces(animation.bytes, everyByte(animation.bytes.size()));
    ASSERT_EQ(walked.last, ContainerWalk::Step::Ended);
    for (size_t i = 0; i < walked.frames.size(); ++i) {
      // The image chunk ends the frame's chunk in files that encoders write.
      const size_t frameEnd =
          static_cast<size_t>(walked.frames[i].bytes - animation.bytes.data()) + walked.frames[i].size;
      EXPECT_EQ(walked.foundAt[i], frameEnd) << animation.name << " frame " << i;
    }
  }
}

// A frame that the one reading it leaves for later is handed over again at
// the next call, and the walk goes on from there.
TEST(ContainerWalkTest, AFrameLeftForLaterComesAgain) {
  const std::vector<uint8_t>& bytes = randomAnimations()[2].bytes;
  const Walked whole = walkInPieces(bytes, {});
  ContainerWalk walk(bytes.data());
  std::vector<Frame> frames;
  bool leave = true;
  const auto found = [&](const Frame& frame) {
    if (frames.size() == 1 && leave) return ContainerWalk::Found::Later;
    frames.push_back(frame);
    return ContainerWalk::Found::Taken;
  };
  EXPECT_EQ(walk.advance(bytes.size(), found), ContainerWalk::Step::NeedBytes);
  EXPECT_EQ(frames.size(), 1u);
  leave = false;
  EXPECT_EQ(walk.advance(bytes.size(), found), ContainerWalk::Step::Ended);
  EXPECT_EQ(frames, whole.frames);
}

// Truncated files wait; files whose chunks cannot be right are refused as
// soon as the header that proves it has come, never later than by the walk
// of the whole file.
TEST(ContainerWalkTest, BadContainersAreRefusedWhereTheBytesProveIt) {
  const std::vector<uint8_t> good = randomAnimations()[0].bytes;
  const size_t firstChunk = 12 + 8 + 10 + 8 + 6;  // after RIFF, VP8X and ANIM
  const auto withLength = [&](size_t at, uint32_t length) {
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + 4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ContainerWalk::Step whole;
    size_t provenBy;  // 0: the whole file
  };
  std::vector<uint8_t> notRiff = good;
  notRiff[0] = 'X';
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  // The first frame's x offset, in units of two pixels, past the canvas.
  std::vector<uint8_t> outside = good;
  outside[firstChunk + 8] = 0xFF;
  // ANIM renamed: the frames come before any ANIM chunk.
  std::vector<uint8_t> noAnim = good;
  std::copy_n("ANIX", 4, noAnim.begin() + 30);
  const std::vector<Case> cases = {
      {"not a RIFF file", notRiff, ContainerWalk::Step::Surprise, 12},
      {"a frame longer than the file", withLength(firstChunk, 0x7FFFFFF0u), ContainerWalk::Step::Surprise,
       firstChunk + 8},
      {"a file that lacks its last byte", truncated, ContainerWalk::Step::NeedBytes, 0},
      {"a frame outside the canvas", outside, ContainerWalk::Step::Surprise, 0},
      {"frames before the ANIM chunk", noAnim, ContainerWalk::Step::Surprise, firstChunk + 8},
  };
  for (const Case& c : cases) {
    const Walked whole = walkInPieces(c.bytes, {});
    EXPECT_EQ(whole.last, c.whole) << c.name;
    const Walked bytewise = walkInPieces(c.bytes, everyByte(c.bytes.size()));
    EXPECT_EQ(bytewise.last, c.whole) << c.name;
    if (c.provenBy != 0) {
      EXPECT_EQ(bytewise.stoppedAt, c.provenBy) << c.name;
    }
    // Every frame before the bad chunk stays found.
    EXPECT_EQ(bytewise.frames, whole.frames) << c.name;
  }
  EXPECT_FALSE(walkInPieces(truncated, {}).frames.empty());
}
