/*
 * Tests WebPInternal from encoded bytes to delivered pixels. A test encodes known pictures, builds
 * a decoder over a copy of the bytes, pulls frames one by one into canary-filled buffers, and
 * compares pixels, reported information and log records with what the pictures imply. The cases
 * run from unreadable bytes through stills, odd buffer sizes and looping animations to images
 * refused for their size. Log checks depend on order: a capture must exist before the decoder is
 * built, because construction already writes records.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "LogCapture.h"
#include "decode/WebPInternal.h"

namespace {

using fixtures::Picture;
using hostlog::Record;

// Fills buffers before a decode, so that a byte the decoder wrote shows up as a changed value.
// Zero would not do, since clearing is one of the effects under test.
constexpr uint8_t kCanary = 0xA5;

// Callers pass temporaries such as the result of encodeStill, which are gone once the statement
// ends. The decoder therefore has to work from its own copy.
std::unique_ptr<WebPInternal> decoderOf(const std::vector<uint8_t>& bytes) {
  return WebPInternal::overCopyOf(bytes.data(), bytes.size());
}

std::vector<uint8_t> canaryBuffer(size_t size) { return std::vector<uint8_t>(size, kCanary); }

// An empty buffer counts as untouched.
bool untouched(const std::vector<uint8_t>& buffer) {
  for (uint8_t b : buffer) {
    if (b != kCanary) return false;
  }
  return true;
}

// Delivers one frame into a fresh canvas-sized buffer.
std::vector<uint8_t> deliver(WebPInternal& decoder) {
  // The canvas size is known before a frame is taken, whereas width and height are still 0 then.
  // When no frame is left the buffer comes back full of canaries, which is how callers check that
  // nothing was delivered.
  const WebPInfo info = decoder.info();
  std::vector<uint8_t> buffer = canaryBuffer(static_cast<size_t>(info.canvasWidth) * info.canvasHeight * 4);
  decoder.nextFrame(buffer.data(), static_cast<unsigned int>(buffer.size()));
  return buffer;
}

// Compares field by field, so a failure names the field that differs. Braced expectations in the
// tests list the values in this same order: canvas size, frame size, background, loop count, frame
// count, time stamp.
void expectInfo(const WebPInfo& actual, const WebPInfo& expected) {
  EXPECT_EQ(actual.canvasWidth, expected.canvasWidth);
  EXPECT_EQ(actual.canvasHeight, expected.canvasHeight);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.backgroundColor, expected.backgroundColor);
  EXPECT_EQ(actual.loopCount, expected.loopCount);
  EXPECT_EQ(actual.frameCount, expected.frameCount);
  EXPECT_EQ(actual.timeStamp, expected.timeStamp);
}

// Four frames of 24x16 with durations 40, 60, 80 and 100 ms.
struct Animation {
  std::vector<fixtures::TimedPicture> frames;
  // Running sums of the durations: 40, 100, 180, 280. A delivered frame reports the time at which
  // it ends, not the time at which it starts.
  std::vector<int> endTimes;

  Animation() {
    const int durations[] = {40, 60, 80, 100};
    int end = 0;
    for (int i = 0; i < 4; ++i) {
      frames.push_back({fixtures::pattern(24, 16, 10 + i), durations[i]});
      // The sum is updated first and then stored, so the first entry is 40 and not 0.
      endTimes.push_back(end += durations[i]);
    }
  }
  std::vector<uint8_t> encode(int loopCount) const { return fixtures::encodeAnimation(frames, loopCount); }
};

// Built once and shared read-only by the tests, which encode it with the loop count they need.
const Animation& animation() {
  static const Animation instance;
  return instance;
}

// ---------------------------------------------------------------- inert

// The debug record that tells the log why a decoder holds no image.
std::vector<Record> reasonRecords(const std::string& reason) {
  // One message reaches the log as several records, so a comparison must list the pieces in order,
  // with the closing newline as a record of its own.
  return {{ANDROID_LOG_DEBUG, "WebPInternal", "image refused: "},
          {ANDROID_LOG_DEBUG, "WebPInternal", reason},
          {ANDROID_LOG_DEBUG, "WebPInternal", "\n"}};
}

// Bytes that are no image write only the reason, at debug level; a caller
// that hands the reason on itself gets no record at all.
TEST(WebPInternalInertTest, UnparsableBytesGiveInertDecoderAndTheirReasonAtDebugLevel) {
  const std::vector<uint8_t> still = fixtures::encodeStill(fixtures::pattern(8, 8, 1));
  const std::vector<uint8_t> anim = animation().encode(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not webp", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
      {"RIFF header only", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}},
      {"chunk size past the end", {'R', 'I', 'F', 'F', 0xff, 0xff, 0xff, 0x7f, 'W',  'E',
                                   'B', 'P', 'V', 'P', '8',  'L',  0xff, 0xff, 0xff, 0x7f}},
      {"truncated still", std::vector<uint8_t>(still.begin(), still.begin() + still.size() / 2)},
      {"truncated animation", std::vector<uint8_t>(anim.begin(), anim.begin() + anim.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the decoder so that it catches what construction writes. take() also empties
    // the capture, which lets the later checks see only newer records.
    LogCapture capture;
    auto decoder = decoderOf(c.bytes);
    EXPECT_FALSE(decoder->refusalText().empty());
    EXPECT_EQ(capture.take(), reasonRecords(decoder->refusalText()));
    // Same bytes, but with the refusal records left to the caller: the log must stay empty. The
    // checks after it go back to the first decoder.
    WebPInternal::overCopyOf(c.bytes.data(), c.bytes.size(), {}, WebPInternal::RefusalRecords::Left);
    EXPECT_TRUE(capture.take().empty());
    EXPECT_FALSE(decoder->hasNextFrame());
    std::vector<uint8_t> buffer = canaryBuffer(64);
    decoder->nextFrame(buffer.data(), static_cast<unsigned int>(buffer.size()));
    EXPECT_TRUE(untouched(buffer));
    EXPECT_FALSE(decoder->hasNextFrame());
    // A refused image reports the default information, and asking for a frame beforehand must not
    // have changed that.
    expectInfo(decoder->info(), WebPInfo{});
    EXPECT_TRUE(capture.take().empty());
  }
}

// Goes through the constructor itself instead of overCopyOf, with neither bytes to read nor a
// buffer to fill.
TEST(WebPInternalInertTest, NullBlockOfSizeZeroIsInert) {
  WebPInternal decoder(nullptr, 0);
  EXPECT_FALSE(decoder.hasNextFrame());
  decoder.nextFrame(nullptr, 0);
  expectInfo(decoder.info(), WebPInfo{});
}

// ---------------------------------------------------------------- still

TEST(WebPInternalStillTest, DeliversThePictureOnceAndLogsItsSize) {
  const Picture picture = fixtures::pattern(37, 23, 1);
  LogCapture capture;
  auto decoder = decoderOf(fixtures::encodeStill(picture));

  EXPECT_EQ(capture.take(),
            (std::vector<Record>{{ANDROID_LOG_DEBUG, "WebPInternal", "normal webp width*height "},
                                 {ANDROID_LOG_DEBUG, "WebPInternal", "37"},
                                 {ANDROID_LOG_DEBUG, "WebPInternal", "*"},
                                 {ANDROID_LOG_DEBUG, "WebPInternal", "23"}}));
  // Without an animation chunk libwebp reports loop count 1 and a white
  // opaque background.
  expectInfo(decoder->info(), {37, 23, 0, 0, -1, 1, 1, 0});
  // A mask passes only if its bits are all set: the empty mask passes trivially, and alpha
  // together with animation fails although alpha alone is present.
  EXPECT_TRUE(decoder->hasFlag(0));
  EXPECT_TRUE(decoder->hasFlag(ALPHA_FLAG));
  EXPECT_FALSE(decoder->hasFlag(ANIMATION_FLAG));
  EXPECT_FALSE(decoder->hasFlag(ALPHA_FLAG | ANIMATION_FLAG));

  // Asking repeatedly must not use up the single frame.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(decoder->hasNextFrame());
  EXPECT_EQ(deliver(*decoder), picture.rgba);
  expectInfo(decoder->info(), {37, 23, 37, 23, -1, 1, 1, 0});
  EXPECT_FALSE(decoder->hasNextFrame());

  // Past the last frame nothing is delivered and nothing more is announced.
  EXPECT_TRUE(untouched(deliver(*decoder)));
  // The information still describes the last delivered frame after a request that delivered
  // nothing.
  expectInfo(decoder->info(), {37, 23, 37, 23, -1, 1, 1, 0});
  EXPECT_FALSE(decoder->hasNextFrame());
  EXPECT_FALSE(decoder->hasNextFrame());
  EXPECT_TRUE(capture.take().empty());
}

// A still counts as taken even when there was nowhere to put it. The frame size stays 0 x 0, which
// tells this apart from a real delivery.
TEST(WebPInternalStillTest, FrameRequestedWithoutBufferIsUsedUp) {
  const Picture picture = fixtures::pattern(5, 7, 2);
  struct Case {
    const char* name;
    bool nullBuffer;
  } cases[] = {{"null buffer", true}, {"zero capacity", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoder = decoderOf(fixtures::encodeStill(picture));
    std::vector<uint8_t> buffer = canaryBuffer(picture.rgba.size());
    // Each case has just one thing wrong: the null pointer comes with a capacity of 1000, and the
    // valid pointer with a capacity of 0.
    decoder->nextFrame(c.nullBuffer ? nullptr : buffer.data(), c.nullBuffer ? 1000u : 0u);
    EXPECT_TRUE(untouched(buffer));
    EXPECT_EQ(decoder->info().width, 0);
    EXPECT_EQ(decoder->info().height, 0);
    EXPECT_FALSE(decoder->hasNextFrame());
  }
}

// ---------------------------------------------------------------- buffers

// Any buffer gets at most what fits, and nothing past the frame.
TEST(WebPInternalBufferTest, ReceivesWhatFitsAndNothingBeyondTheFrame) {
  const Picture stillPicture = fixtures::pattern(9, 4, 3);
  const std::vector<uint8_t> still = fixtures::encodeStill(stillPicture);
  const std::vector<uint8_t> anim = animation().encode(0);
  const std::vector<uint8_t>& animFrame = animation().frames[0].picture.rgba;
  // Signed, because the size changes below are partly negative. The still takes 9 * 4 * 4 = 144
  // bytes, so a change of 50 - 144 = -94 leaves a capacity of 50: one row of 36 bytes and 14 bytes
  // of the next. The animation frame takes 1536 bytes, and a capacity of 101 ends one byte into
  // its 26th pixel.
  const long stillSize = static_cast<long>(stillPicture.rgba.size());
  const long animSize = static_cast<long>(animFrame.size());
  struct Case {
    const char* name;
    // References, so the encoded bytes and pictures above have to outlive the table.
    const std::vector<uint8_t>& image;
    const std::vector<uint8_t>& frame;
    long sizeChange;  // of the buffer, against the frame
  } cases[] = {
      {"still, exact", still, stillPicture.rgba, 0},
      {"still, one byte short", still, stillPicture.rgba, -1},
      {"still, not a whole row", still, stillPicture.rgba, 50 - stillSize},
      {"still, larger", still, stillPicture.rgba, 16},
      {"animation, exact", anim, animFrame, 0},
      {"animation, one byte short", anim, animFrame, -1},
      {"animation, not a whole pixel", anim, animFrame, 101 - animSize},
      {"animation, larger", anim, animFrame, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoder = decoderOf(c.image);
    const size_t capacity = static_cast<size_t>(static_cast<long>(c.frame.size()) + c.sizeChange);
    // Canaries past the capacity show any write beyond it.
    std::vector<uint8_t> buffer = canaryBuffer(std::max(capacity, c.frame.size()) + 8);
    // The decoder is told the capacity, not the real size of the vector, which is larger by at
    // least 8 bytes.
    decoder->nextFrame(buffer.data(), static_cast<unsigned int>(capacity));
    // The bytes before this point must equal the frame and those after it must be canaries. For
    // the still with 16 extra bytes, capacity is 160 and the vector holds 168, so bytes 144 to 167
    // have to stay as they were.
    const size_t filled = std::min(capacity, c.frame.size());
    EXPECT_TRUE(std::equal(c.frame.begin(), c.frame.begin() + static_cast<long>(filled), buffer.begin()));
    EXPECT_TRUE(untouched(std::vector<uint8_t>(buffer.begin() + static_cast<long>(filled), buffer.end())));
    // A short buffer cuts the pixels but not the reported frame size.
    EXPECT_EQ(decoder->info().width, decoder->info().canvasWidth);
  }
}

// A still whose header reads but whose pixels do not: a buffer that holds
// the whole picture is cleared where the picture goes (libwebp may have
// written some rows already); a shorter one keeps what it held.
TEST(WebPInternalBufferTest, StillThatFailsPartWay) {
  const Picture picture = fixtures::pattern(16, 16, 5);
  // The RIFF header takes 12 bytes, the chunk header 8 and the VP8L signature and size 5, so the
  // pixel data begins at byte 25.
  std::vector<uint8_t> spoiled = fixtures::encodeStill(picture);
  // Keep the RIFF and VP8L headers that the demuxer checks; spoil the rest.
  for (size_t i = 25; i < spoiled.size(); ++i) spoiled[i] = 0xff;
  struct Case {
    const char* name;
    size_t capacity;
    bool cleared;
  } cases[] = {
      {"whole picture fits", picture.rgba.size(), true},
      {"one byte short", picture.rgba.size() - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoder = decoderOf(spoiled);
    // The header still reads, so the image is not refused and offers its frame; the damage appears
    // only when the pixels are decoded.
    ASSERT_TRUE(decoder->hasNextFrame());
    std::vector<uint8_t> buffer = canaryBuffer(picture.rgba.size() + 8);
    decoder->nextFrame(buffer.data(), static_cast<unsigned int>(c.capacity));
    const std::vector<uint8_t> head(buffer.begin(), buffer.begin() + static_cast<long>(picture.rgba.size()));
    // The picture takes 16 * 16 * 4 = 1024 bytes. With that capacity the failed frame reads as
    // transparent black; with 1023 the canaries must survive, so no partial rows may show.
    EXPECT_EQ(head, c.cleared ? std::vector<uint8_t>(head.size(), 0) : canaryBuffer(head.size()));
    EXPECT_TRUE(untouched(
        std::vector<uint8_t>(buffer.begin() + static_cast<long>(picture.rgba.size()), buffer.end())));
    // A damaged frame is still a used frame: it reports its size, raises the flag and leaves
    // nothing to fetch.
    EXPECT_EQ(decoder->info().width, 16);
    EXPECT_TRUE(decoder->lastFrameDamaged());
    EXPECT_FALSE(decoder->hasNextFrame());
  }
  // The counterpart: the flag is down before a frame is taken and stays down after an intact one,
  // here delivered through nextFrameInto with a stride of 16 * 4 bytes.
  auto intact = decoderOf(fixtures::encodeStill(picture));
  EXPECT_FALSE(intact->lastFrameDamaged());
  std::vector<uint8_t> rows(picture.rgba.size());
  intact->nextFrameInto(rows.data(), 16 * 4, PixelLayout::Bgra);
  EXPECT_FALSE(intact->lastFrameDamaged());
}

// ---------------------------------------------------------------- animated

TEST(WebPInternalAnimationTest, LoopsByLoopCountWithEndTimesAndStopRecords) {
  struct Case {
    const char* name;
    int loopCount;
    // A finite loop count is used up exactly: 3 passes of 4 frames make 12 deliveries. For loop
    // count 0, 13 deliveries reach the first frame of a fourth pass.
    int deliveries;
    bool stops;
  } cases[] = {
      {"loop count 3 plays 3 passes", 3, 12, true},
      {"loop count 1 plays once", 1, 4, true},
      {"loop count 0 never stops", 0, 13, false},
  };
  const Animation& anim = animation();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture capture;
    auto decoder = decoderOf(anim.encode(c.loopCount));
    EXPECT_EQ(capture.take(), (std::vector<Record>{{ANDROID_LOG_DEBUG, "WebPInternal", "animation webp\n"}}));
    EXPECT_TRUE(decoder->hasFlag(ANIMATION_FLAG));
    expectInfo(decoder->info(), {24, 16, 0, 0, -1, c.loopCount, 4, 0});

    for (int i = 0; i < c.deliveries; ++i) {
      SCOPED_TRACE("delivery " + std::to_string(i + 1));
      ASSERT_TRUE(decoder->hasNextFrame());
      EXPECT_EQ(deliver(*decoder), anim.frames[i % 4].picture.rgba);
      // Time stamps start again with each pass, so delivery 5 reports 40 and not 320.
      expectInfo(decoder->info(), {24, 16, 24, 16, -1, c.loopCount, 4, anim.endTimes[i % 4]});
      // The records are left in place after the last delivery, because that one also writes the
      // stop message checked below. Taking them here would lose it.
      if (i + 1 < c.deliveries) {
        EXPECT_TRUE(capture.take().empty());
      }
    }

    if (!c.stops) {
      EXPECT_TRUE(decoder->hasNextFrame());
      EXPECT_TRUE(capture.take().empty());
      continue;
    }
    const std::string loop = std::to_string(c.loopCount);
    EXPECT_EQ(capture.take(), (std::vector<Record>{{ANDROID_LOG_WARN, "WebPInternal", "animation stop loop "},
                                                   {ANDROID_LOG_WARN, "WebPInternal", loop},
                                                   {ANDROID_LOG_WARN, "WebPInternal", " frame count "},
                                                   {ANDROID_LOG_WARN, "WebPInternal", "4"}}));
    // Stopped for good: no frame, no copy, no further records.
    EXPECT_FALSE(decoder->hasNextFrame());
    EXPECT_TRUE(untouched(deliver(*decoder)));
    EXPECT_FALSE(decoder->hasNextFrame());
    EXPECT_TRUE(capture.take().empty());
  }
}

TEST(WebPInternalAnimationTest, FramesRequestedWithoutBufferStillAdvance) {
  auto decoder = decoderOf(animation().encode(1));
  // Nothing is copied, but time and composition move on: three frames end at 40 + 60 + 80 = 180,
  // and the fourth then arrives complete.
  for (int i = 0; i < 3; ++i) decoder->nextFrame(nullptr, 0);
  EXPECT_EQ(decoder->info().timeStamp, 180);
  EXPECT_EQ(deliver(*decoder), animation().frames[3].picture.rgba);
  EXPECT_FALSE(decoder->hasNextFrame());
}

// Sets every third pixel fully transparent and the rest fully opaque.
Picture withHoles(Picture picture) {
  // Pixels 0, 3, 6 and so on become holes. Their colour is zeroed with the alpha, so a hole is
  // four zero bytes. The picture is taken by value, so the caller's copy stays as it was.
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    if ((i / 4) % 3 == 0) {
      std::fill(picture.rgba.begin() + i, picture.rgba.begin() + i + 4, 0);
    } else {
      picture.rgba[i + 3] = 255;
    }
  }
  return picture;
}

TEST(WebPInternalAnimationTest, ComposesOffsetsDisposalAndBlendingOnATransparentCanvas) {
  using fixtures::MuxFrame;
  const std::vector<MuxFrame> frames = {
      {withHoles(fixtures::pattern(12, 10, 1)), 2, 2, 30, false, true},  // canvas edges stay clear
      {withHoles(fixtures::pattern(8, 6, 2)), 4, 2, 50, true, true},     // blended, then disposed
      {withHoles(fixtures::pattern(6, 6, 3)), 10, 6, 70, false, false},  // replaces, holes included
      {fixtures::pattern(4, 4, 4, true), 16, 10, 90, false, true},       // at the far corner
  };
  const int width = 20;
  const int height = 14;
  // Entry i is the whole canvas as it should look after frame i, not just the rectangle that frame
  // covers.
  const std::vector<Picture> expected = fixtures::composeExpected(width, height, frames);
  // The background colour is reported but never painted.
  auto decoder = decoderOf(fixtures::muxAnimation(width, height, frames, 2, 0xFF00FF00));
  expectInfo(decoder->info(), {20, 14, 0, 0, static_cast<int32_t>(0xFF00FF00), 2, 4, 0});

  const int endTimes[] = {30, 80, 150, 240};
  // The muxer was given loop count 2. The second pass must match the same pictures, so nothing
  // left on the canvas by the first may show through.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("pass " + std::to_string(pass + 1) + ", frame " + std::to_string(i + 1));
      ASSERT_TRUE(decoder->hasNextFrame());
      EXPECT_EQ(deliver(*decoder), expected[i].rgba);
      EXPECT_EQ(decoder->info().timeStamp, endTimes[i]);
    }
  }
  EXPECT_FALSE(decoder->hasNextFrame());
}

// ---------------------------------------------------------------- hostile sizes

// Refused images: all-zero information, no frames, the buffer untouched,
// and the records that say why: `expected`, as `records` lists its pieces,
// then the reason in words.
void expectRefused(WebPInternal& decoder, const std::vector<Record>& records, std::vector<Record> expected,
                   size_t frameBytes) {
  // The reason's wording comes from the decoder itself; what is checked is that the log carries
  // the same text, directly after the specific records.
  const std::vector<Record> reason = reasonRecords(decoder.refusalText());
  expected.insert(expected.end(), reason.begin(), reason.end());
  EXPECT_EQ(records, expected);
  expectInfo(decoder.info(), WebPInfo{});
  EXPECT_FALSE(decoder.hasNextFrame());
  // As large as the frame would have been, so that a delivery that went ahead anyway would have
  // room to show.
  std::vector<uint8_t> buffer = canaryBuffer(frameBytes);
  decoder.nextFrame(buffer.data(), static_cast<unsigned int>(buffer.size()));
  EXPECT_TRUE(untouched(buffer));
}

// An image with what it yields when accepted: the pixels of its first frame and the first record
// its construction writes.
struct BudgetCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> firstFrame;
  Record constructionRecord;
};

std::vector<BudgetCase> budgetCases() {
  const Picture stillPicture = fixtures::pattern(37, 23, 1);
  return {{"still",
           fixtures::encodeStill(stillPicture),
           stillPicture.rgba,
           {ANDROID_LOG_DEBUG, "WebPInternal", "normal webp width*height "}},
          {"animation",
           animation().encode(0),
           animation().frames[0].picture.rgba,
           {ANDROID_LOG_DEBUG, "WebPInternal", "animation webp\n"}}};
}

// At the budget an image is decoded as ever; one pixel under it, refused
// before anything is decoded.
TEST(ImageLimitsTest, CanvasOverThePixelBudgetIsRefusedBeforeAnythingIsDecoded) {
  for (const BudgetCase& c : budgetCases()) {
    // Decoded once under the default limits, to learn the size and to have the information that an
    // accepted decoder must report again.
    const WebPInfo accepted = decoderOf(c.bytes)->info();
    const uint64_t pixels =
        uint64_t{static_cast<uint32_t>(accepted.canvasWidth)} * static_cast<uint32_t>(accepted.canvasHeight);
    // The budget is inclusive. The 37 x 23 still has 851 pixels, so 852 and 851 let it through and
    // 850 refuses it.
    for (uint64_t budget : {pixels + 1, pixels, pixels - 1}) {
      SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budget) + " for " +
                   std::to_string(pixels) + " pixels");
      ImageLimits limits;
      limits.pixelBudget = budget;
      LogCapture capture;
      auto decoder = WebPInternal::overCopyOf(c.bytes.data(), c.bytes.size(), limits);
      // Taken at once, before the second decoder below is built, so that the records belong to
      // this decoder alone.
      const std::vector<Record> records = capture.take();
      if (budget >= pixels) {
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front(), c.constructionRecord);
        expectInfo(decoder->info(), accepted);
        EXPECT_EQ(deliver(*decoder), c.firstFrame);
        continue;
      }
      WebPInternal::overCopyOf(c.bytes.data(), c.bytes.size(), limits, WebPInternal::RefusalRecords::Left);
      EXPECT_TRUE(capture.take().empty()) << "a caller that throws the reason gets no record";
      expectRefused(*decoder, records,
                    {{ANDROID_LOG_ERROR, "WebPInternal", "pixel budget exceeded width*height "},
                     {ANDROID_LOG_ERROR, "WebPInternal", std::to_string(accepted.canvasWidth)},
                     {ANDROID_LOG_ERROR, "WebPInternal", "*"},
                     {ANDROID_LOG_ERROR, "WebPInternal", std::to_string(accepted.canvasHeight)},
                     {ANDROID_LOG_ERROR, "WebPInternal", "\n"}},
                    c.firstFrame.size());
    }
  }
}

// The work of one pass (canvas pixels times frames) against the pixels
// allowed per byte of the file: taken up to the bound, refused past it.
TEST(ImageLimitsTest, FramesThatAskForMoreWorkThanTheBytesAllowAreRefused) {
  for (const BudgetCase& c : budgetCases()) {
    const WebPInfo accepted = decoderOf(c.bytes)->info();
    const uint64_t work = uint64_t{static_cast<uint32_t>(accepted.canvasWidth)} *
                          static_cast<uint32_t>(accepted.canvasHeight) *
                          static_cast<uint32_t>(accepted.frameCount);
    // A file shorter than kSmallestCountedBytes is counted as if it had that many bytes.
    const uint64_t counted = std::max<uint64_t>(c.bytes.size(), ImageLimits::kSmallestCountedBytes);
    // Rounds up to the smallest allowance that covers the work, so that one less must be refused.
    // The animation asks for 24 * 16 * 4 = 1536 pixels; over 1000 counted bytes that gives (1536 +
    // 999) / 1000 = 2, which allows 2000, whereas 1 would allow only 1000.
    const uint64_t enough = (work + counted - 1) / counted;
    for (uint64_t perByte : {enough, enough - 1}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(perByte) + " pixels a byte");
      ImageLimits limits;
      limits.workPerByte = perByte;
      LogCapture capture;
      auto decoder = WebPInternal::overCopyOf(c.bytes.data(), c.bytes.size(), limits);
      const std::vector<Record> records = capture.take();
      if (perByte == enough) {
        expectInfo(decoder->info(), accepted);
        EXPECT_EQ(deliver(*decoder), c.firstFrame);
        continue;
      }
      // The record names the real file size, not the counted one.
      expectRefused(*decoder, records,
                    {{ANDROID_LOG_ERROR, "WebPInternal", "work budget exceeded width*height*frames "},
                     {ANDROID_LOG_ERROR, "WebPInternal", std::to_string(accepted.canvasWidth)},
                     {ANDROID_LOG_ERROR, "WebPInternal", "*"},
                     {ANDROID_LOG_ERROR, "WebPInternal", std::to_string(accepted.canvasHeight)},
                     {ANDROID_LOG_ERROR, "WebPInternal", "*"},
                     {ANDROID_LOG_ERROR, "WebPInternal", std::to_string(accepted.frameCount)},
                     {ANDROID_LOG_ERROR, "WebPInternal", " bytes "},
                     {ANDROID_LOG_ERROR, "WebPInternal", std::to_string(c.bytes.size())},
                     {ANDROID_LOG_ERROR, "WebPInternal", "\n"}},
                    c.firstFrame.size());
    }
  }
}

// What the default limits make of files that are small for what they ask.
TEST(ImageLimitsTest, TheDefaultsRefuseTinyFilesThatAnnounceHugeWork) {
  // Only the canvas is huge. Work is counted over the whole canvas for each frame, so 2 x 2 frames
  // cost as much as full ones.
  const std::vector<fixtures::MuxFrame> tiny = {{fixtures::pattern(2, 2, 1)}, {fixtures::pattern(2, 2, 2)}};
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* firstRecord;
  } cases[] = {
      // 16383 x 16383 would cost a gigabyte per canvas.
      {"the largest canvas", fixtures::muxAnimation(16383, 16383, tiny, 0),
       "pixel budget exceeded width*height "},
      // Two frames of 8192 x 8192 in a few hundred bytes.
      {"two frames of 8192 x 8192", fixtures::muxAnimation(8192, 8192, tiny, 0),
       "work budget exceeded width*height*frames "},
      // A still of 8192 x 8192 in one colour: 2.6 KB, which needs 4 KiB.
      {"a still of 8192 x 8192", fixtures::encodeStill(fixtures::filled(8192, 8192, 0xFF336699)),
       "work budget exceeded width*height*frames "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
    // 8192 * 8192 pixels over 4096 bytes come to 16384 a byte. A file that reached this size would
    // no longer show that the defaults refuse it.
    ASSERT_LT(c.bytes.size(), 4096u);
    LogCapture capture;
    auto decoder = decoderOf(c.bytes);
    // Only the first record is compared: it tells which of the two budgets refused the image.
    EXPECT_EQ(capture.take().front(), (Record{ANDROID_LOG_ERROR, "WebPInternal", c.firstRecord}));
    expectInfo(decoder->info(), WebPInfo{});
    EXPECT_FALSE(decoder->hasNextFrame());
  }
}

// An animation whose canvas cannot be allocated is refused; here an
// address-space limit makes it so, in a child process.
// Sanitizers reserve address space of their own, so they cannot run it;
// Windows has no address-space limit of this kind.
#if defined(TESSARY_SANITIZED) || defined(_WIN32)
TEST(AnimationDecoderRefusedTest, AnnouncesNoFramesAndSaysWhy) {
  GTEST_SKIP() << "needs an address-space limit";
}
#else
// Exits with 0 when the decoder, built under a 200 MiB address-space limit,
// says why it has no frames and announces none.
void decodeUnderAddressLimit(const std::vector<uint8_t>& bytes) {
  // Soft and hard limit are both 209,715,200 bytes, less than the 268,435,456 that the canvas
  // needs. The limit holds for the whole process, hence the child.
  const rlimit limit{200u << 20, 200u << 20};
  setrlimit(RLIMIT_AS, &limit);
  LogCapture capture;
  // Without a work budget: two tiny frames on it would be refused first.
  ImageLimits limits;
  limits.workPerByte = UINT64_MAX;
  auto decoder = WebPInternal::overCopyOf(bytes.data(), bytes.size(), limits);
  // The animation is recognised and announced first, and only then does its decoder fail, so both
  // records come before the reason.
  std::vector<Record> expected = {{ANDROID_LOG_DEBUG, "WebPInternal", "animation webp\n"},
                                  {ANDROID_LOG_ERROR, "WebPInternal", "animation decoder error\n"}};
  const std::vector<Record> reason = reasonRecords(decoder->refusalText());
  expected.insert(expected.end(), reason.begin(), reason.end());
  const bool said = capture.take() == expected;
  const WebPInfo info = decoder->info();
  const bool silent = info.canvasWidth == 0 && info.frameCount == 0 && !decoder->hasNextFrame();
  // The parent sees only how the child ended, so the result of the checks travels in the exit
  // status.
  std::exit(said && silent ? 0 : 1);
}

TEST(AnimationDecoderRefusedTest, AnnouncesNoFramesAndSaysWhy) {
  // 8192 x 8192 is within the default budget; its canvas takes 256 MiB.
  const std::vector<fixtures::MuxFrame> frames = {{fixtures::pattern(2, 2, 1)}, {fixtures::pattern(2, 2, 2)}};
  // Composed before the limit is set, so that only the decoder has to manage with the reduced
  // address space.
  const std::vector<uint8_t> bytes = fixtures::muxAnimation(8192, 8192, frames, 0);
  EXPECT_EXIT(decodeUnderAddressLimit(bytes), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
