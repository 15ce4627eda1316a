// A file that arrives in pieces: whatever the pieces, every frame equals the
// one that decoding the whole file gives, at full and at a target size; each
// frame can be taken as soon as its bytes have come; a file cut short or
// proved bad on the way keeps the frames it gave, and says why it stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "AddressSpace.h"
#include "Fixtures.h"
#include "QuietLogTest.h"
#include "TestAnimations.h"
#include "decode/WebPInternal.h"

namespace {

using Frames = std::vector<std::vector<uint8_t> >;

// Frames of one pass of the whole file, at a side of `width` x `height` (0:
// the canvas).
Frames wholeFileFrames(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
  auto decoder = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  if (width != 0) decoder->setTarget(decoder->wholeCanvasAt(width, height));
  const WebPInfo info = decoder->info();
  Frames frames;
  for (int i = 0; i < info.frameCount; ++i) {
    std::vector<uint8_t> frame(size_t{static_cast<uint32_t>(info.canvasWidth)} * info.canvasHeight * 4);
    decoder->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
    frames.push_back(frame);
  }
  return frames;
}

struct Arrived {
  Frames frames;
  // The bytes that had come when each frame was taken.
  std::vector<size_t> takenAt;
  std::unique_ptr<WebPInternal> decoder;
};

// Appends `bytes` in pieces that end at `cuts`, taking every frame there is
// after each piece, as a player that shows frames as they come does.
Arrived arriveInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts, uint32_t width = 0,
                       uint32_t height = 0, size_t stopAt = SIZE_MAX) {
  Arrived arrived;
  arrived.decoder = WebPInternal::arriving();
  WebPInternal& decoder = *arrived.decoder;
  bool targetSet = false;
  size_t at = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (const size_t end : ends) {
    const size_t until = std::min(end, stopAt);
    if (until <= at) break;
    const bool taken = decoder.append(bytes.data() + at, until - at);
    at = until;
    if (width != 0 && !targetSet && !decoder.inert()) {
      EXPECT_EQ(decoder.setTarget(decoder.wholeCanvasAt(width, height)), WebPInternal::TargetRefusal::None);
      targetSet = true;
    }
    while (decoder.hasNextFrame() && arrived.frames.size() < static_cast<size_t>(decoder.info().frameCount)) {
      const WebPInfo info = decoder.info();
      std::vector<uint8_t> frame(size_t{static_cast<uint32_t>(info.canvasWidth)} * info.canvasHeight * 4);
      decoder.nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
      arrived.frames.push_back(frame);
      arrived.takenAt.push_back(at);
    }
    if (!taken) break;
  }
  return arrived;
}

std::vector<size_t> randomCuts(size_t size, std::mt19937& random, size_t widest) {
  std::vector<size_t> cuts;
  for (size_t at = 0;;) {
    at += 1 + random() % widest;
    if (at >= size) return cuts;
    cuts.push_back(at);
  }
}

}  // namespace

class ArrivingFileTest : public QuietLogTest {};

TEST_F(ArrivingFileTest, FramesEqualTheWholeFilesWhateverThePieces) {
  std::mt19937 random(17);
  std::vector<NamedAnimation> cases = randomAnimations();
  cases.resize(40);
  for (const NamedAnimation& animation : namedAnimations()) {
    if (animation.bytes.size() < 300000) cases.push_back(animation);
  }
  cases.push_back({"still", fixtures::encodeStill(fixtures::pattern(20, 14, 3))});
  for (const NamedAnimation& animation : cases) {
    const std::vector<uint8_t>& bytes = animation.bytes;
    std::vector<std::vector<size_t> > splits = {randomCuts(bytes.size(), random, 4096),
                                                randomCuts(bytes.size(), random, 97)};
    if (bytes.size() < 3000) splits.push_back(everyByte(bytes.size()));
    const WebPInfo info = WebPInternal::overCopyOf(bytes.data(), bytes.size())->info();
    const uint32_t width = std::max(1, info.canvasWidth / 3);
    const uint32_t height = std::max(1, info.canvasHeight / 3);
    for (const auto& [targetWidth, targetHeight] : {std::pair<uint32_t, uint32_t>{0, 0}, {width, height}}) {
      const Frames whole = wholeFileFrames(bytes, targetWidth, targetHeight);
      for (const std::vector<size_t>& cuts : splits) {
        const Arrived arrived = arriveInPieces(bytes, cuts, targetWidth, targetHeight);
        ASSERT_EQ(arrived.frames.size(), whole.size())
            << animation.name << " in " << cuts.size() + 1 << " pieces";
        for (size_t i = 0; i < whole.size(); ++i) {
          ASSERT_EQ(arrived.frames[i], whole[i]) << animation.name << " frame " << i << " at " << targetWidth;
        }
        EXPECT_FALSE(arrived.decoder->awaitingBytes());
        EXPECT_FALSE(arrived.decoder->refused()) << arrived.decoder->refusalText();
      }
    }
  }
}

// The frames come as their bytes do, not at the end: one byte at a time,
// frame i is taken once its chunk is in. After the file is whole the
// animation loops as the whole file's does.
TEST_F(ArrivingFileTest, EachFrameComesWithItsBytesAndTheWholeFileLoops) {
  std::vector<fixtures::TimedPicture> pictures;
  for (int i = 0; i < 4; ++i) pictures.push_back({fixtures::pattern(30, 20, i), 50});
  const std::vector<uint8_t> bytes = fixtures::encodeAnimation(pictures, 0);
  Arrived arrived = arriveInPieces(bytes, everyByte(bytes.size()));
  ASSERT_EQ(arrived.frames.size(), 4u);
  for (size_t i = 0; i + 1 < arrived.takenAt.size(); ++i) {
    EXPECT_LT(arrived.takenAt[i], arrived.takenAt[i + 1]) << "frame " << i << " came only with the next";
  }
  EXPECT_LT(arrived.takenAt[0], bytes.size() / 2);
  WebPInternal& decoder = *arrived.decoder;
  ASSERT_TRUE(decoder.hasNextFrame()) << "the second pass";
  std::vector<uint8_t> frame(30 * 20 * 4);
  decoder.nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
  EXPECT_EQ(frame, wholeFileFrames(bytes, 0, 0)[0]);
  EXPECT_EQ(decoder.metadataChunk("EXIF").size, 0u);
}

// Where each frame's chunk (an ANMF chunk) ends in an animation's bytes.
std::vector<size_t> frameChunkEnds(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> ends;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t length =
        bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t{bytes[at + 7]} << 24;
    at += 8 + length + (length & 1);
    if (std::equal(bytes.begin() + static_cast<ptrdiff_t>(at - 8 - length - (length & 1)),
                   bytes.begin() + static_cast<ptrdiff_t>(at - 4 - length - (length & 1)), "ANMF")) {
      ends.push_back(at);
    }
  }
  return ends;
}

// Given exactly the bytes up to the end of frame k's chunk, in one piece or
// in many, the decoder has frames 0 to k: a download that pauses between
// frames shows each frame when it has come, not with the next one.
TEST_F(ArrivingFileTest, AFrameComesWithItsChunksLastByte) {
  std::vector<fixtures::TimedPicture> pictures;
  for (int i = 0; i < 5; ++i) pictures.push_back({fixtures::pattern(24, 18, i), 70});
  std::vector<fixtures::MuxFrame> partial;
  for (int i = 0; i < 4; ++i) {
    fixtures::MuxFrame frame;
    frame.picture = fixtures::pattern(10, 8, i);
    frame.x = 2 * i;
    frame.lossy = i % 2 == 1;
    partial.push_back(frame);
  }
  for (const std::vector<uint8_t>& bytes :
       {fixtures::encodeAnimation(pictures, 0), fixtures::muxAnimation(20, 12, partial, 0)}) {
    const Frames whole = wholeFileFrames(bytes, 0, 0);
    const std::vector<size_t> ends = frameChunkEnds(bytes);
    ASSERT_EQ(ends.size(), whole.size());
    for (size_t k = 0; k < ends.size(); ++k) {
      for (const bool onePiece : {true, false}) {
        const Arrived arrived =
            arriveInPieces(bytes, onePiece ? std::vector<size_t>{} : everyByte(ends[k]), 0, 0, ends[k]);
        ASSERT_EQ(arrived.frames.size(), k + 1) << "bytes to the end of frame " << k;
        for (size_t i = 0; i <= k; ++i) EXPECT_EQ(arrived.frames[i], whole[i]) << "frame " << i;
      }
    }
  }
}

// A lossless picture of one colour at `width` x `height`: a few bytes,
// whatever the size, as one colour costs no bits a pixel.
std::vector<uint8_t> oneColourStill(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes = fixtures::encodeStill(fixtures::filled(1, 1, 0x336699FF));
  // The VP8L header after the signature byte: width - 1 and height - 1 in
  // 14 bits each, then the alpha bit and version.
  const size_t header = 12 + 8 + 1;
  uint32_t bits =
      bytes[header] | bytes[header + 1] << 8 | bytes[header + 2] << 16 | uint32_t{bytes[header + 3]} << 24;
  bits = (bits & ~((1u << 28) - 1)) | (width - 1) | (height - 1) << 14;
  for (int i = 0; i < 4; ++i) bytes[header + i] = static_cast<uint8_t>(bits >> (8 * i));
  return bytes;
}

// Declares `declared` bytes in the RIFF header, whatever follows.
std::vector<uint8_t> declaring(std::vector<uint8_t> bytes, uint32_t declared) {
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>((declared - 8) >> (8 * i));
  return bytes;
}

// The work budget counts the bytes that have come, not the length the
// header declares: a file that declares 4 GiB gets no frame and no row that
// its bytes so far do not pay for, and the whole road refuses the same
// bytes. A frame over the budget waits; it comes once enough bytes have.
TEST_F(ArrivingFileTest, WorkIsHeldToTheBytesThatCame) {
  const ImageLimits limits;
  // 8192 x 8192: 4096 bytes a frame.
  std::vector<fixtures::MuxFrame> tiny;
  for (int i = 0; i < 40; ++i) {
    fixtures::MuxFrame frame;
    frame.picture = fixtures::pattern(2, 2, i);
    frame.x = 2 * i;
    tiny.push_back(frame);
  }
  const std::vector<uint8_t> huge = fixtures::muxAnimation(8192, 8192, tiny, 0);
  ASSERT_LT(huge.size(), 4096u);
  EXPECT_EQ(WebPInternal::overCopyOf(huge.data(), huge.size())->refusal(),
            WebPInternal::Refusal::OverWorkBudget);
  const std::vector<uint8_t> lying = declaring(huge, 0xFFFFFFF0u);
  for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, everyByte(lying.size())}) {
    const Arrived arrived = arriveInPieces(lying, cuts);
    EXPECT_TRUE(arrived.frames.empty());
    EXPECT_EQ(arrived.decoder->info().frameCount, 0);
    EXPECT_TRUE(arrived.decoder->awaitingBytes());
  }

  // On a canvas of 1024 x 1024 (64 bytes a frame) the frames come as the
  // bytes pay for them, all of them once whole, each the whole file's.
  const std::vector<uint8_t> small = fixtures::muxAnimation(1024, 1024, tiny, 0);
  const Frames whole = wholeFileFrames(small, 0, 0);
  auto decoder = WebPInternal::arriving();
  size_t taken = 0;
  for (size_t at = 0; at < small.size(); ++at) {
    decoder->append(small.data() + at, 1);
    const WebPInfo info = decoder->info();
    ASSERT_TRUE(limits.withinWorkBudget(1024 * 1024, static_cast<uint32_t>(info.frameCount), at + 1))
        << info.frameCount << " frames after " << at + 1 << " bytes";
    for (; taken < static_cast<size_t>(info.frameCount); ++taken) {
      std::vector<uint8_t> frame(1024 * 1024 * 4);
      decoder->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
      ASSERT_EQ(frame, whole[taken]) << "frame " << taken;
    }
  }
  EXPECT_EQ(taken, whole.size());
  EXPECT_FALSE(decoder->refused());

  // A still's rows likewise: 8192 x 8192 from 30 bytes decodes nothing
  // until 4096 bytes have come.
  const std::vector<uint8_t> still = declaring(oneColourStill(8192, 8192), 0xFFFFFFF0u);
  auto rows = WebPInternal::arriving();
  rows->append(still.data(), still.size());
  ASSERT_EQ(rows->info().canvasWidth, 8192);
  std::vector<uint8_t> picture(size_t{8192} * 8192 * 4);
  EXPECT_EQ(rows->rowsSoFar(picture.data(), 8192 * 4, PixelLayout::Rgba, 0), 0u);
  const std::vector<uint8_t> padding(4095 - still.size());
  rows->append(padding.data(), padding.size());
  EXPECT_EQ(rows->rowsSoFar(picture.data(), 8192 * 4, PixelLayout::Rgba, 0), 0u);
}

// An arriving file's block grows with the bytes that come: a stalled header
// that declares 4 GiB holds (and counts) a first block, not 4 GiB, and a
// file of many blocks' length comes whole, its frames the whole file's.
TEST_F(ArrivingFileTest, TheBlockGrowsWithTheBytes) {
  const std::vector<uint8_t> header =
      declaring(fixtures::encodeStill(fixtures::filled(1, 1, 0xFF)), 0xFFFFFFF0u);
  const std::optional<size_t> spaceBefore = mappedBytes();
  ASSERT_TRUE(spaceBefore);
  std::vector<std::unique_ptr<WebPInternal> > stalled;
  for (int i = 0; i < 200; ++i) {
    stalled.push_back(WebPInternal::arriving());
    stalled.back()->append(header.data(), 12);
    ASSERT_TRUE(stalled.back()->awaitingBytes());
    EXPECT_LE(stalled.back()->bytesHeld(), size_t{128} << 10);
  }
  // 200 x 4 GiB would be 800 GiB.
  EXPECT_LT(*mappedBytes() - *spaceBefore, size_t{256} << 20);

  std::vector<fixtures::TimedPicture> pictures;
  for (int i = 0; i < 6; ++i) pictures.push_back({fixtures::pattern(400, 300, i), 40});
  const std::vector<uint8_t> bytes = fixtures::encodeAnimation(pictures, 0);
  ASSERT_GT(bytes.size(), size_t{256} << 10) << "several times the first block";
  const Frames whole = wholeFileFrames(bytes, 0, 0);
  std::mt19937 random(9);
  const Arrived arrived = arriveInPieces(bytes, randomCuts(bytes.size(), random, 20000));
  ASSERT_EQ(arrived.frames.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(arrived.frames[i], whole[i]) << "frame " << i;
  EXPECT_FALSE(arrived.decoder->refused()) << arrived.decoder->refusalText();
  EXPECT_LE(arrived.decoder->bytesHeld(), bytes.size() + (size_t{8} << 20));
}

// Cut short, proved bad, or over a limit: the frames before stay, no more
// come, and the refusal says why.
TEST_F(ArrivingFileTest, FilesThatFailOnTheWayKeepTheFramesTheyGave) {
  std::vector<fixtures::TimedPicture> pictures;
  for (int i = 0; i < 5; ++i) pictures.push_back({fixtures::pattern(16, 12, i), 40});
  const std::vector<uint8_t> good = fixtures::encodeAnimation(pictures, 0);
  const Frames whole = wholeFileFrames(good, 0, 0);

  // Cut short after the third frame's bytes.
  Arrived cut = arriveInPieces(good, randomCuts(good.size(), *std::make_unique<std::mt19937>(3), 50), 0, 0,
                               good.size() * 3 / 4);
  ASSERT_GE(cut.frames.size(), 2u);
  EXPECT_TRUE(cut.decoder->awaitingBytes());
  cut.decoder->finish();
  EXPECT_FALSE(cut.decoder->awaitingBytes());
  EXPECT_EQ(cut.decoder->refusal(), WebPInternal::Refusal::Truncated);
  EXPECT_NE(cut.decoder->refusalText().find("of its " + std::to_string(good.size())), std::string::npos)
      << cut.decoder->refusalText();
  EXPECT_FALSE(cut.decoder->hasNextFrame()) << "a file cut short plays no second pass";
  for (size_t i = 0; i < cut.frames.size(); ++i) EXPECT_EQ(cut.frames[i], whole[i]);
  EXPECT_FALSE(cut.decoder->append(good.data(), 1)) << "nothing after finish";

  // The last frame's chunk claims more bytes than the file has.
  std::vector<uint8_t> lying = good;
  size_t lastFrame = 0;
  for (size_t at = 12; at + 8 <= lying.size();) {
    if (std::equal(lying.begin() + at, lying.begin() + at + 4, "ANMF")) lastFrame = at;
    const uint32_t length =
        lying[at + 4] | lying[at + 5] << 8 | lying[at + 6] << 16 | uint32_t{lying[at + 7]} << 24;
    at += (at == 12 ? 8 + 10 : 8 + length + (length & 1));
    if (at == 12 + 18) at = 30;
  }
  ASSERT_NE(lastFrame, 0u);
  lying[lastFrame + 4] = 0xF0;
  lying[lastFrame + 7] = 0x7F;
  const Arrived bad = arriveInPieces(lying, everyByte(lying.size()));
  EXPECT_EQ(bad.decoder->refusal(), WebPInternal::Refusal::NotWebP);
  // The frames before the lying chunk stay.
  EXPECT_EQ(bad.frames.size(), 4u);
  EXPECT_LE(bad.takenAt.back(), lastFrame + 8) << "refused once the lying header had come";
  for (size_t i = 0; i < bad.frames.size(); ++i) EXPECT_EQ(bad.frames[i], whole[i]);

  // Not a WebP file at all: known at the twelfth byte.
  std::vector<uint8_t> notWebP = good;
  notWebP[8] = 'X';
  auto decoder = WebPInternal::arriving();
  EXPECT_TRUE(decoder->append(notWebP.data(), 11));
  EXPECT_FALSE(decoder->append(notWebP.data() + 11, 1));
  EXPECT_EQ(decoder->refusal(), WebPInternal::Refusal::NotWebP);

  // Over the pixel budget: refused when the first frame comes, with nothing
  // allocated for its canvas.
  ImageLimits small;
  small.pixelBudget = 100;
  auto overBudget = WebPInternal::arriving(small);
  EXPECT_FALSE(overBudget->append(good.data(), good.size()));
  EXPECT_EQ(overBudget->refusal(), WebPInternal::Refusal::OverPixelBudget);
  EXPECT_TRUE(overBudget->inert());
}

// A still's rows come as its bytes do: the rows decoded so far only grow,
// each equals the finished picture's row, and the finished picture is the
// whole file's.
TEST_F(ArrivingFileTest, AStillsRowsComeAsItsBytesDo) {
  for (const bool lossy : {true, false}) {
    const fixtures::Picture picture = fixtures::pattern(48, 300, 9, !lossy);
    const std::vector<uint8_t> bytes =
        lossy ? fixtures::encodeLossyStill(picture, 80) : fixtures::encodeStill(picture);
    const Frames whole = wholeFileFrames(bytes, 0, 0);
    ASSERT_EQ(whole.size(), 1u);
    auto decoder = WebPInternal::arriving();
    std::vector<uint8_t> rows(48 * 300 * 4);
    uint32_t before = 0;
    std::vector<uint32_t> counts;
    // Small pieces, so that rows are asked for while the picture's headers
    // and first partition are still coming.
    for (size_t at = 0; at < bytes.size(); at += 29) {
      decoder->append(bytes.data() + at, std::min<size_t>(29, bytes.size() - at));
      const uint32_t done = decoder->rowsSoFar(rows.data(), 48 * 4, PixelLayout::Rgba, before);
      ASSERT_GE(done, before);
      before = done;
      counts.push_back(done);
      ASSERT_TRUE(std::equal(rows.begin(), rows.begin() + done * 48 * 4, whole[0].begin()))
          << (lossy ? "lossy" : "lossless") << ", " << done << " rows";
      if (decoder->info().canvasWidth != 0) {
        EXPECT_EQ(decoder->info().canvasHeight, 300);
      }
    }
    EXPECT_EQ(before, 300u);
    // Rows came before the last piece, not all at the end.
    EXPECT_GT(std::count_if(counts.begin(), counts.end(), [](uint32_t n) { return n > 0 && n < 300; }), 1);
    std::vector<uint8_t> frame(48 * 300 * 4);
    ASSERT_TRUE(decoder->hasNextFrame());
    decoder->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
    EXPECT_EQ(frame, whole[0]);
  }
}
