// Animations composed by the decoder, against libwebp's own animation
// decoder, byte for byte and end time for end time: fixtures like real ones,
// and random animations with every combination of offsets, disposal,
// blending and alpha. Then what libwebp gets wrong and this mends (a frame
// that cannot be decoded, end times past 2^31), the frame table against the
// demuxer, and frames on demand.
#include <android/log.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "LibwebpAnimation.h"
#include "LogCapture.h"
#include "QuietLogTest.h"
#include "TestAnimations.h"
#include "decode/AnimationFrames.h"
#include "decode/WebPInternal.h"

namespace {

using fixtures::MuxFrame;
using fixtures::Picture;
using hostlog::Record;

struct Delivery {
  std::vector<uint8_t> rgba;
  int timeStamp;
  bool damaged;
};

enum class Road { Buffer, PremultipliedRows };

std::unique_ptr<WebPInternal> decoderOf(const std::vector<uint8_t>& bytes) {
  return WebPInternal::overCopyOf(bytes.data(), bytes.size());
}

// What the decoder delivers for `count` frames; the rows road writes into
// rows with slack after each, which must stay untouched.
std::vector<Delivery> deliver(WebPInternal& decoder, size_t count, Road road) {
  const WebPInfo info = decoder.info();
  const size_t rowBytes = static_cast<size_t>(info.canvasWidth) * 4;
  std::vector<Delivery> deliveries;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> rgba(rowBytes * info.canvasHeight);
    if (road == Road::Buffer) {
      decoder.nextFrame(rgba.data(), static_cast<unsigned int>(rgba.size()));
    } else {
      const size_t stride = rowBytes + 12;
      std::vector<uint8_t> rows(stride * info.canvasHeight, 0xA5);
      decoder.nextFrameInto(rows.data(), stride, PixelLayout::PremultipliedRgba);
      for (int y = 0; y < info.canvasHeight; ++y) {
        std::memcpy(rgba.data() + y * rowBytes, rows.data() + y * stride, rowBytes);
        for (size_t slack = rowBytes; slack < stride; ++slack) EXPECT_EQ(rows[y * stride + slack], 0xA5);
      }
    }
    deliveries.push_back({rgba, decoder.info().timeStamp, decoder.lastFrameDamaged()});
  }
  return deliveries;
}

// Two passes (as far as the loop count allows) through both roads, each
// frame against libwebp's.
void expectSameAsLibwebp(const std::vector<uint8_t>& bytes) {
  const int passes = decoderOf(bytes)->info().loopCount == 1 ? 1 : 2;
  const std::vector<OracleFrame> expected = libwebpFrames(bytes.data(), bytes.size(), passes, 10000);
  ASSERT_FALSE(expected.empty());
  for (Road road : {Road::Buffer, Road::PremultipliedRows}) {
    SCOPED_TRACE(road == Road::Buffer ? "buffer" : "premultiplied rows");
    auto decoder = decoderOf(bytes);
    const uint32_t width = static_cast<uint32_t>(decoder->info().canvasWidth);
    const std::vector<Delivery> actual = deliver(*decoder, expected.size(), road);
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::vector<uint8_t> pixels =
          road == Road::Buffer ? expected[i].rgba : premultiplied(expected[i].rgba);
      ASSERT_EQ(firstDifference(pixels, actual[i].rgba, width), "") << "frame " << i;
      ASSERT_EQ(actual[i].timeStamp, expected[i].timestamp) << "frame " << i;
    }
  }
}

class AnimationTest : public QuietLogTest {};

TEST_F(AnimationTest, FramesAreLibwebpsOnFixturesLikeRealOnes) {
  for (const NamedAnimation& animation : namedAnimations()) {
    SCOPED_TRACE(animation.name);
    expectSameAsLibwebp(animation.bytes);
  }
}

TEST_F(AnimationTest, FramesAreLibwebpsForEveryOffsetDisposalBlendingAndAlpha) {
  for (const NamedAnimation& animation : randomAnimations()) {
    SCOPED_TRACE(animation.name);
    expectSameAsLibwebp(animation.bytes);
    if (HasFatalFailure()) return;
  }
}

// ---------------------------------------------------------------- frame table

// The chunks after the RIFF header, each whole (header, payload, padding).
std::vector<std::vector<uint8_t>> chunksOf(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> chunks;
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size =
        file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t{file[at + 7]} << 24;
    const size_t end = at + 8 + size + (size & 1);
    chunks.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(end));
    at = end;
  }
  return chunks;
}

std::vector<uint8_t> chunk(const char* fourCc, std::vector<uint8_t> payload) {
  std::vector<uint8_t> bytes(fourCc, fourCc + 4);
  const auto size = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(size >> (8 * i)));
  if (payload.size() % 2 == 1) payload.push_back(0);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

std::vector<uint8_t> riffOf(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> file = chunk("RIFF", body);
  return file;
}

// The payload of an ANMF chunk with `extra` appended inside it.
std::vector<uint8_t> withInsideFrame(const std::vector<uint8_t>& anmf, const std::vector<uint8_t>& extra) {
  std::vector<uint8_t> payload(anmf.begin() + 8, anmf.end());
  payload.insert(payload.end(), extra.begin(), extra.end());
  return chunk("ANMF", payload);
}

TEST_F(AnimationTest, FrameTableIsTheDemuxersOnEveryLayout) {
  std::vector<NamedAnimation> inputs = namedAnimations();
  inputs.insert(inputs.end(), randomAnimations().begin(), randomAnimations().begin() + 40);
  // Layouts an encoder rarely writes but the demuxer accepts.
  const std::vector<std::vector<uint8_t>> chunks = chunksOf(randomAnimations()[3].bytes);
  ASSERT_GE(chunks.size(), 4u);  // VP8X, ANIM and frames
  std::vector<std::vector<uint8_t>> oddChunks = {chunks[0], chunks[1], chunk("ICCP", {1, 2, 3})};
  oddChunks.push_back(withInsideFrame(chunks[2], chunk("ZZZZ", {9})));
  oddChunks.push_back(chunk("ANMF", std::vector<uint8_t>(16, 0)));
  oddChunks.push_back(chunk("EXIF", {7}));
  oddChunks.insert(oddChunks.end(), chunks.begin() + 3, chunks.end());
  oddChunks.push_back(chunk("XYZW", {1, 2, 3, 4, 5}));
  inputs.push_back({"unknown chunks around and inside frames, a frame without a picture", riffOf(oddChunks)});

  for (const NamedAnimation& input : inputs) {
    SCOPED_TRACE(input.name);
    const WebPData data{input.bytes.data(), input.bytes.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    ASSERT_NE(demuxer, nullptr);
    const std::optional<AnimationFrames> walked = AnimationFrames::byContainerWalk(data, demuxer);
    const std::optional<AnimationFrames> iterated = AnimationFrames::byDemuxerIterator(demuxer);
    ASSERT_TRUE(walked && iterated);
    ASSERT_EQ(walked->size(), iterated->size());
    ASSERT_EQ(walked->size(), WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT));
    for (size_t i = 0; i < walked->size(); ++i) EXPECT_TRUE((*walked)[i] == (*iterated)[i]) << "frame " << i;
    WebPDemuxDelete(demuxer);
    expectSameAsLibwebp(input.bytes);
  }
}

// ---------------------------------------------------------------- mended

// The picture bytes of frame `index` spoiled after their header, which the
// demuxer reads, or only their second half: the frame is there, but cannot
// be decoded, or only part-way.
std::vector<uint8_t> withSpoiledFrame(std::vector<uint8_t> bytes, size_t index, bool secondHalf = false) {
  const WebPData data{bytes.data(), bytes.size()};
  WebPDemuxer* demuxer = WebPDemux(&data);
  const Frame frame = (*AnimationFrames::of(data, demuxer))[index];
  WebPDemuxDelete(demuxer);
  const size_t start = static_cast<size_t>(frame.bytes - bytes.data());
  for (size_t i = start + (secondHalf ? frame.size / 2 : 8 + 5); i < start + frame.size; ++i) bytes[i] = 0xff;
  return bytes;
}

TEST_F(AnimationTest, AFrameThatCannotBeDecodedDrawsNothingAndThePassGoesOn) {
  const std::vector<MuxFrame> frames = {
      {fixtures::pattern(16, 12, 1, true), 0, 0, 100, false, false},
      {translucentPattern(8, 6, 2), 4, 2, 100, false, true},          // damaged below
      {fixtures::pattern(16, 12, 3, true), 0, 0, 100, false, false},  // a key frame
      {translucentPattern(6, 4, 4), 2, 4, 100, false, true},
  };
  const std::vector<uint8_t> intact = fixtures::muxAnimation(16, 12, frames, 0);
  const std::vector<OracleFrame> expected = libwebpFrames(intact.data(), intact.size(), 1, 10);
  ASSERT_EQ(expected.size(), 4u);
  const std::vector<uint8_t> damaged = withSpoiledFrame(intact, 1);
  // libwebp's decoder stops at the damaged frame for good.
  EXPECT_EQ(libwebpFrames(damaged.data(), damaged.size(), 1, 10).size(), 1u);

  LogCapture capture;
  auto decoder = decoderOf(damaged);
  capture.take();
  for (Road road : {Road::Buffer, Road::PremultipliedRows}) {
    SCOPED_TRACE(road == Road::Buffer ? "buffer" : "premultiplied rows");
    const std::vector<Delivery> delivered = deliver(*decoder, 4, road);
    auto pixels = [&](size_t i) {
      return road == Road::Buffer ? expected[i].rgba : premultiplied(expected[i].rgba);
    };
    EXPECT_EQ(firstDifference(pixels(0), delivered[0].rgba, 16), "");
    // The damaged frame leaves the canvas as the first frame left it.
    EXPECT_EQ(firstDifference(pixels(0), delivered[1].rgba, 16), "");
    EXPECT_EQ(firstDifference(pixels(2), delivered[2].rgba, 16), "");
    EXPECT_EQ(firstDifference(pixels(3), delivered[3].rgba, 16), "");
    EXPECT_EQ(delivered[0].timeStamp, 100);
    EXPECT_EQ(delivered[1].timeStamp, 200);
    EXPECT_EQ(delivered[2].timeStamp, 300);
    EXPECT_EQ(delivered[3].timeStamp, 400);
    EXPECT_EQ((std::vector<bool>{delivered[0].damaged, delivered[1].damaged, delivered[2].damaged,
                                 delivered[3].damaged}),
              (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(capture.take(),
              (std::vector<Record>{{ANDROID_LOG_ERROR, "WebPInternal", "animation frame decode error "},
                                   {ANDROID_LOG_ERROR, "WebPInternal", "2"},
                                   {ANDROID_LOG_ERROR, "WebPInternal", "\n"}}));
  }
}

// A frame that does not blend is decoded straight onto the canvas; one that
// fails part-way must not leave the rows it decoded, on play or on seek.
TEST_F(AnimationTest, AFrameThatFailsPartWayLeavesNoneOfItsRows) {
  // libwebp writes rows out in bands of 16, so the damaged frame has more,
  // and noise, so that its second half of bytes holds its later rows.
  fixtures::Picture noise = fixtures::pattern(40, 36, 2, true);
  uint32_t seed = 12345;
  for (size_t i = 0; i < noise.rgba.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    if (i % 4 != 3) noise.rgba[i] = static_cast<uint8_t>(seed >> 16);
  }
  const std::vector<MuxFrame> frames = {
      {fixtures::pattern(48, 40, 1, true), 0, 0, 100, false, false},
      {noise, 4, 2, 100, false, false},  // damaged below
      {fixtures::pattern(8, 6, 3, true), 6, 4, 100, false, false},
      {translucentPattern(6, 4, 4), 2, 4, 100, false, true},
  };
  const std::vector<uint8_t> damaged = withSpoiledFrame(fixtures::muxAnimation(48, 40, frames, 0), 1, true);
  EXPECT_EQ(libwebpFrames(damaged.data(), damaged.size(), 1, 10).size(), 1u);
  // The same animation with the damaged frame's time given to the first.
  std::vector<MuxFrame> without = {frames[0], frames[2], frames[3]};
  without[0].durationMs = 200;
  const std::vector<uint8_t> reference = fixtures::muxAnimation(48, 40, without, 0);
  const std::vector<OracleFrame> expected = libwebpFrames(reference.data(), reference.size(), 1, 3);
  ASSERT_EQ(expected.size(), 3u);

  auto played = decoderOf(damaged);
  const std::vector<Delivery> delivered = deliver(*played, 4, Road::Buffer);
  EXPECT_EQ(firstDifference(expected[0].rgba, delivered[1].rgba, 48), "");
  EXPECT_EQ(firstDifference(expected[1].rgba, delivered[2].rgba, 48), "");
  EXPECT_EQ(firstDifference(expected[2].rgba, delivered[3].rgba, 48), "");
  for (size_t index : {1, 2, 3}) {
    SCOPED_TRACE(index);
    auto sought = decoderOf(damaged);
    ASSERT_TRUE(sought->seekToFrame(static_cast<uint32_t>(index)));
    EXPECT_EQ(deliver(*sought, 1, Road::Buffer)[0].rgba, delivered[index].rgba);
  }
}

TEST_F(AnimationTest, ADamagedKeyFrameLeavesItsRectangleTransparent) {
  const std::vector<MuxFrame> frames = {
      {fixtures::pattern(10, 8, 1, true), 0, 0, 50, false, false},
      {translucentPattern(4, 4, 2), 2, 2, 50, false, true},
  };
  const std::vector<uint8_t> intact = fixtures::muxAnimation(10, 8, frames, 0);
  auto decoder = decoderOf(withSpoiledFrame(intact, 0));
  const std::vector<Delivery> delivered = deliver(*decoder, 2, Road::Buffer);
  EXPECT_EQ(delivered[0].rgba, std::vector<uint8_t>(10 * 8 * 4, 0));
  // The next frame blends over the transparent canvas, as over a first frame
  // that was transparent.
  const std::vector<MuxFrame> clearFirst = {{fixtures::filled(10, 8, 0), 0, 0, 50, false, false}, frames[1]};
  const std::vector<uint8_t> reference = fixtures::muxAnimation(10, 8, clearFirst, 0);
  EXPECT_EQ(
      firstDifference(libwebpFrames(reference.data(), reference.size(), 1, 2)[1].rgba, delivered[1].rgba, 10),
      "");
}

TEST_F(AnimationTest, EndTimesStopAtTheLargestIntInsteadOfWrapping) {
  std::vector<MuxFrame> frames;
  for (int i = 0; i < 200; ++i) frames.push_back({fixtures::pattern(2, 2, i, true), 0, 0, 16777215});
  auto decoder = decoderOf(fixtures::muxAnimation(2, 2, frames, 1));
  int64_t end = 0;
  for (int i = 0; i < 200; ++i) {
    decoder->nextFrame(nullptr, 0);
    end += 16777215;
    ASSERT_EQ(decoder->info().timeStamp, std::min<int64_t>(end, INT_MAX)) << "frame " << i;
  }
  EXPECT_FALSE(decoder->hasNextFrame());
}

// ---------------------------------------------------------------- frames on demand

TEST_F(AnimationTest, SeekDeliversTheFrameThatPlayingGivesFromAnyPlace) {
  std::vector<NamedAnimation> inputs = namedAnimations();
  inputs.insert(inputs.end(), randomAnimations().begin(), randomAnimations().begin() + 30);
  for (const NamedAnimation& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::vector<OracleFrame> pass = libwebpFrames(input.bytes.data(), input.bytes.size(), 1, 10000);
    const size_t count = pass.size();
    auto decoder = decoderOf(input.bytes);
    const uint32_t width = static_cast<uint32_t>(decoder->info().canvasWidth);
    // Forwards and backwards from wherever the last seek left the decoder,
    // then on to the pass's end from a fresh one.
    std::vector<size_t> order;
    for (size_t i = 0; i < count; ++i) order.push_back((i * 7 + 3) % count);
    for (size_t i = count; i-- > 0;) order.push_back(i);
    for (size_t index : order) {
      ASSERT_TRUE(decoder->seekToFrame(static_cast<uint32_t>(index)));
      const Delivery delivered = deliver(*decoder, 1, Road::Buffer)[0];
      ASSERT_EQ(firstDifference(pass[index].rgba, delivered.rgba, width), "") << "frame " << index;
      ASSERT_EQ(delivered.timeStamp, pass[index].timestamp) << "frame " << index;
    }
    auto fresh = decoderOf(input.bytes);
    const size_t start = count / 2;
    ASSERT_TRUE(fresh->seekToFrame(static_cast<uint32_t>(start)));
    const std::vector<Delivery> rest = deliver(*fresh, count - start, Road::PremultipliedRows);
    for (size_t i = start; i < count; ++i) {
      ASSERT_EQ(firstDifference(premultiplied(pass[i].rgba), rest[i - start].rgba, width), "")
          << "frame " << i;
    }
  }
}

TEST_F(AnimationTest, SeekOutsideTheFramesChangesNothing) {
  const std::vector<uint8_t>& bytes = namedAnimations()[0].bytes;
  const std::vector<OracleFrame> pass = libwebpFrames(bytes.data(), bytes.size(), 1, 10);
  auto decoder = decoderOf(bytes);
  deliver(*decoder, 1, Road::Buffer);
  EXPECT_FALSE(decoder->seekToFrame(4));
  EXPECT_FALSE(decoder->seekToFrame(UINT32_MAX));
  EXPECT_EQ(deliver(*decoder, 1, Road::Buffer)[0].rgba, pass[1].rgba);

  auto inert = decoderOf({'n', 'o'});
  EXPECT_FALSE(inert->seekToFrame(0));
}

TEST_F(AnimationTest, SeekAfterTheLastPassReopensIt) {
  std::vector<fixtures::TimedPicture> frames;
  for (int i = 0; i < 3; ++i) frames.push_back({fixtures::pattern(6, 4, i), 10});
  const std::vector<uint8_t> bytes = fixtures::encodeAnimation(frames, 1);
  LogCapture capture;
  auto decoder = decoderOf(bytes);
  deliver(*decoder, 3, Road::Buffer);
  EXPECT_FALSE(decoder->hasNextFrame());
  capture.take();

  ASSERT_TRUE(decoder->seekToFrame(1));
  EXPECT_TRUE(decoder->hasNextFrame());
  const std::vector<Delivery> again = deliver(*decoder, 2, Road::Buffer);
  EXPECT_EQ(again[0].rgba, frames[1].picture.rgba);
  EXPECT_EQ(again[0].timeStamp, 20);
  EXPECT_EQ(again[1].rgba, frames[2].picture.rgba);
  EXPECT_FALSE(decoder->hasNextFrame());
  EXPECT_EQ(capture.take().size(), 4u);  // the stop records, once more
}

TEST_F(AnimationTest, SeekOnAStillDecodesItsPictureAgain) {
  const Picture picture = fixtures::pattern(7, 5, 3);
  auto decoder = decoderOf(fixtures::encodeStill(picture));
  EXPECT_EQ(deliver(*decoder, 1, Road::Buffer)[0].rgba, picture.rgba);
  EXPECT_FALSE(decoder->hasNextFrame());
  EXPECT_FALSE(decoder->seekToFrame(1));
  EXPECT_FALSE(decoder->hasNextFrame());
  ASSERT_TRUE(decoder->seekToFrame(0));
  EXPECT_TRUE(decoder->hasNextFrame());
  EXPECT_EQ(deliver(*decoder, 1, Road::Buffer)[0].rgba, picture.rgba);
}

}  // namespace
