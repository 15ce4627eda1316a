// The encoders with options: animations come back exactly when lossless
// (pixels, durations, loop count, as libwebp's demuxer and both decoders
// read them), stills and animations meet their size targets.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "LibwebpAnimation.h"
#include "QuietLogTest.h"
#include "Workloads.h"
#include "decode/WebPInternal.h"
#include "encode/AnimationEncode.h"
#include "encode/MetadataChunks.h"
#include "encode/StillEncode.h"

namespace {

using fixtures::Picture;

class EncodeTest : public QuietLogTest {};

EncodeResult encodeAnimation(const std::vector<fixtures::TimedPicture>& frames,
                             const EncodeSettings& settings) {
  const Picture& first = frames.front().picture;
  EncodeError why;
  auto encoder = AnimationEncode::create(static_cast<uint32_t>(first.width),
                                         static_cast<uint32_t>(first.height), settings, why);
  EXPECT_NE(encoder, nullptr) << why.detail;
  for (const auto& frame : frames) {
    EXPECT_FALSE(encoder
                     ->add(frame.picture.rgba.data(), static_cast<size_t>(first.width) * 4,
                           static_cast<uint32_t>(frame.durationMs))
                     .happened());
  }
  return encoder->finish();
}

// What shows of a pixel: its colour only where it is not transparent.
std::vector<uint8_t> visible(std::vector<uint8_t> rgba) {
  for (size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
  }
  return rgba;
}

TEST_F(EncodeTest, LosslessAnimationsComeBackExactly) {
  std::vector<fixtures::TimedPicture> frames = stickerFrames(48, 6);
  const int durations[] = {40, 0, 1000, 16777215, 7, 100};
  for (size_t i = 0; i < frames.size(); ++i) frames[i].durationMs = durations[i];
  struct Case {
    const char* name;
    EncodeSettings settings;
  } cases[] = {
      {"lossless, loop 3",
       [] {
         EncodeSettings s;
         s.lossless = true;
         s.loopCount = 3;
         return s;
       }()},
      {"lossless, exact, every frame a key frame",
       [] {
         EncodeSettings s;
         s.lossless = true;
         s.exact = true;
         s.minKeyFrameDistance = 0;
         s.maxKeyFrameDistance = 1;
         return s;
       }()},
      {"lossless, smallest size, effort 100",
       [] {
         EncodeSettings s;
         s.lossless = true;
         s.quality = 100;
         s.minimizeSize = true;
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodeResult encoded = encodeAnimation(frames, c.settings);
    ASSERT_TRUE(encoded.ok()) << encoded.error.detail;

    // libwebp's demuxer reads every duration and the loop count back.
    const WebPData data{encoded.bytes.data(), encoded.bytes.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    ASSERT_NE(demuxer, nullptr);
    EXPECT_EQ(WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT), static_cast<uint32_t>(c.settings.loopCount));
    ASSERT_EQ(WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT), frames.size());
    WebPIterator iter;
    for (int number = 1; number <= static_cast<int>(frames.size()); ++number) {
      ASSERT_TRUE(WebPDemuxGetFrame(demuxer, number, &iter));
      EXPECT_EQ(iter.duration, durations[number - 1]) << "frame " << number;
    }
    WebPDemuxReleaseIterator(&iter);
    WebPDemuxDelete(demuxer);

    // Both decoders give every frame back, exactly where it shows.
    const std::vector<OracleFrame> libwebp =
        libwebpFrames(encoded.bytes.data(), encoded.bytes.size(), 1, 100);
    ASSERT_EQ(libwebp.size(), frames.size());
    auto decoder = WebPInternal::overCopyOf(encoded.bytes.data(), encoded.bytes.size());
    std::vector<uint8_t> canvas(frames[0].picture.rgba.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      decoder->nextFrame(canvas.data(), static_cast<unsigned int>(canvas.size()));
      const std::vector<uint8_t> expected =
          c.settings.exact ? frames[i].picture.rgba : visible(frames[i].picture.rgba);
      EXPECT_EQ(firstDifference(expected, c.settings.exact ? canvas : visible(canvas), 48), "")
          << "frame " << i;
      EXPECT_EQ(firstDifference(libwebp[i].rgba, canvas, 48), "") << "frame " << i;
    }
  }
}

TEST_F(EncodeTest, SizeTargetsAreMetAtTheLargestQualityThatFits) {
  const Picture photo = fixtures::pattern(96, 64, 3, true);
  const std::vector<fixtures::TimedPicture> frames = movingDiscFrames(64, 8);
  EncodeSettings unlimited;
  const size_t stillFull = encodeStill(photo.rgba.data(), 96, 64, 96 * 4, unlimited).bytes.size();
  const size_t animationFull = encodeAnimation(frames, unlimited).bytes.size();

  struct Case {
    const char* name;
    uint64_t maxBytes;
    bool animation;
    bool fits;
  } cases[] = {
      {"still, as large as at quality 75", stillFull, false, true},
      {"still, two thirds of it", stillFull * 2 / 3, false, true},
      {"still, 60 bytes", 60, false, false},
      {"animation, two thirds", animationFull * 2 / 3, true, true},
      {"animation, 100 bytes", 100, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeSettings settings;
    settings.maxBytes = c.maxBytes;
    const EncodeResult result = c.animation ? encodeAnimation(frames, settings)
                                            : encodeStill(photo.rgba.data(), 96, 64, 96 * 4, settings);
    if (!c.fits) {
      EXPECT_FALSE(result.ok());
      EXPECT_EQ(result.error.kind, EncodeError::Kind::Failed);
      EXPECT_NE(result.error.detail.find("even quality 0 takes"), std::string::npos) << result.error.detail;
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error.detail;
    EXPECT_LE(result.bytes.size(), c.maxBytes);
    // The largest quality: one step up no longer fits (or is the quality asked).
    if (result.bytes.size() < (c.animation ? animationFull : stillFull)) {
      EXPECT_GT(result.bytes.size(), c.maxBytes * 6 / 10) << "far below the target";
    }
  }
}

TEST_F(EncodeTest, ALosslessFileMustFitAsItIs) {
  const Picture picture = fixtures::pattern(32, 32, 1);
  EncodeSettings settings;
  settings.lossless = true;
  settings.maxBytes = 100;
  const EncodeResult result = encodeStill(picture.rgba.data(), 32, 32, 32 * 4, settings);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.detail.find("the lossless file takes"), std::string::npos) << result.error.detail;
}

// With metadata, a size target is the whole file's: the errors say its
// sizes and the limit asked, and metadata that takes the whole limit is
// refused before any encode.
TEST_F(EncodeTest, SizeTargetErrorsNameTheWholeFileAndTheLimitAsked) {
  const Picture picture = fixtures::pattern(16, 16, 4, true);
  EncodeSettings settings;
  settings.metadata.exif.assign(2000, 'e');
  const size_t added = settings.metadata.bytesAdded();
  const struct {
    uint64_t maxBytes;
    const char* says;
  } cases[] = {
      {500, "the metadata takes 2026 bytes, leaving nothing of the limit of 500 for the pictures"},
      {added + 20, " with the metadata's 2026, over the limit of 2046"},
  };
  for (const auto& c : cases) {
    settings.maxBytes = c.maxBytes;
    const EncodeResult result = encodeStill(picture.rgba.data(), 16, 16, 16 * 4, settings);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.detail.find(c.says), std::string::npos) << result.error.detail;
  }
  EXPECT_EQ(added, 2026u);
}

// A resize goes through the pixel budget before any work: a few pixels may
// not ask for a huge picture.
TEST_F(EncodeTest, AResizeOverThePixelBudgetIsRefusedAtOnce) {
  const uint8_t pixels[2 * 2 * 4] = {};
  EncodeSettings settings;
  settings.resizeWidth = 16383;
  settings.resizeHeight = 16383;
  const EncodeResult huge = encodeStill(pixels, 2, 2, 8, settings, ImageLimits{});
  EXPECT_EQ(huge.error.kind, EncodeError::Kind::SettingsRefused);
  EXPECT_EQ(huge.error.detail,
            "the picture resized to 16383 x 16383 is more than the pixel budget of 67108864 pixels");
  ImageLimits small;
  small.pixelBudget = 100;
  settings.resizeWidth = 10;
  for (const uint32_t height : {10u, 11u}) {
    settings.resizeHeight = height;
    EXPECT_EQ(encodeStill(pixels, 2, 2, 8, settings, small).ok(), height == 10) << height;
  }
}

TEST_F(EncodeTest, AnAnimationWithoutFramesIsRefused) {
  EncodeError why;
  auto encoder = AnimationEncode::create(8, 8, EncodeSettings{}, why);
  const EncodeResult finished = encoder->finish();
  EXPECT_EQ(finished.error.kind, EncodeError::Kind::Failed);
  EXPECT_EQ(finished.error.detail, "no frames");
}

// Failures cross to the bridge as kinds, which pick its exceptions: settings
// that libwebp refuses apart from running out of memory.
TEST_F(EncodeTest, FailuresComeAsKinds) {
  EncodeSettings badMethod;
  badMethod.method = 9;
  const uint8_t pixel[4] = {1, 2, 3, 255};
  EXPECT_EQ(encodeStill(pixel, 1, 1, 4, badMethod).error.kind, EncodeError::Kind::SettingsRefused);
  EncodeError why;
  EXPECT_EQ(AnimationEncode::create(8, 8, badMethod, why), nullptr);
  EXPECT_EQ(why.kind, EncodeError::Kind::SettingsRefused);

  const struct {
    int code;
    EncodeError::Kind kind;
  } codes[] = {{VP8_ENC_ERROR_OUT_OF_MEMORY, EncodeError::Kind::OutOfMemory},
               {VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY, EncodeError::Kind::OutOfMemory},
               {VP8_ENC_ERROR_INVALID_CONFIGURATION, EncodeError::Kind::SettingsRefused},
               {VP8_ENC_ERROR_BAD_DIMENSION, EncodeError::Kind::SettingsRefused},
               {VP8_ENC_ERROR_PARTITION0_OVERFLOW, EncodeError::Kind::Failed},
               {VP8_ENC_ERROR_FILE_TOO_BIG, EncodeError::Kind::Failed}};
  for (const auto& c : codes) EXPECT_EQ(EncodeError::fromWebP(c.code).kind, c.kind) << c.code;
}

}  // namespace

namespace {

// The picture's rows copied to byte `offset` of a buffer, `padding` bytes
// apart beyond the row itself, as a ByteBuffer at an odd position or a
// bitmap with padded rows hands them over.
std::vector<uint8_t> placed(const Picture& picture, size_t offset, size_t padding) {
  const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
  std::vector<uint8_t> area(offset + (rowBytes + padding) * static_cast<size_t>(picture.height), 0xEE);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(picture.rgba.begin() + static_cast<ptrdiff_t>(y * rowBytes), rowBytes,
                area.begin() + static_cast<ptrdiff_t>(offset + y * (rowBytes + padding)));
  }
  return area;
}

}  // namespace

// libwebp reads pixels as 32-bit words; rows at any byte offset, any padding,
// give the bytes that tight aligned rows give (and nothing misaligned reaches
// libwebp, which the sanitizer builds check).
TEST_F(EncodeTest, RowsAtAnyOffsetAndPaddingEncodeAsTightOnes) {
  const Picture picture = fixtures::pattern(17, 16, 2);
  const uint32_t width = static_cast<uint32_t>(picture.width);
  const uint32_t height = static_cast<uint32_t>(picture.height);
  for (bool lossless : {false, true}) {
    EncodeSettings settings;
    settings.lossless = lossless;
    settings.quality = 75;
    const EncodeResult stillExpected = encodeStill(picture.rgba.data(), width, height, width * 4, settings);
    const EncodeResult animationExpected = encodeAnimation({{picture, 40}, {picture, 40}}, settings);
    ASSERT_TRUE(stillExpected.ok() && animationExpected.ok());
    for (size_t offset = 0; offset < 4; ++offset) {
      for (size_t padding : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(std::string(lossless ? "lossless" : "lossy") + ", offset " + std::to_string(offset) +
                     ", padding " + std::to_string(padding));
        const std::vector<uint8_t> area = placed(picture, offset, padding);
        const uint8_t* rows = area.data() + offset;
        const size_t stride = width * 4 + padding;
        EXPECT_EQ(encodeStill(rows, width, height, stride, settings).bytes, stillExpected.bytes);
        EncodeError why;
        auto encoder = AnimationEncode::create(width, height, settings, why);
        ASSERT_NE(encoder, nullptr);
        for (int frame = 0; frame < 2; ++frame) ASSERT_FALSE(encoder->add(rows, stride, 40).happened());
        EXPECT_EQ(encoder->finish().bytes, animationExpected.bytes);
      }
    }
  }
}

// A container edit over any prefix of a file, or with a byte changed
// anywhere, gives a file or a failure, and never reads past the bytes
// (the sanitized builds run it).
TEST_F(EncodeTest, ContainerEditsOfDamagedFilesFailCleanly) {
  const std::vector<uint8_t> file =
      fixtures::encodeAnimation({{fixtures::pattern(24, 16, 1), 50}, {fixtures::pattern(24, 16, 2), 70}}, 0);
  ContainerEdit edit;
  edit.icc = std::vector<uint8_t>(300, 7);
  edit.xmp = std::vector<uint8_t>();
  edit.loopCount = 4;
  const EncodeResult whole = editContainer(file.data(), file.size(), edit);
  ASSERT_TRUE(whole.ok()) << whole.error.detail;
  for (size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE("the first " + std::to_string(length) + " bytes");
    const EncodeResult edited = editContainer(file.data(), length, edit);
    if (edited.ok()) {
      EXPECT_GE(edited.bytes.size(), 12u);
    }
  }
  for (size_t at = 0; at < file.size(); ++at) {
    std::vector<uint8_t> damaged = file;
    damaged[at] ^= 0x5a;
    editContainer(damaged.data(), damaged.size(), edit);
  }
  // A still takes metadata and refuses a loop count.
  const std::vector<uint8_t> still = fixtures::encodeStill(fixtures::pattern(8, 8, 3));
  EXPECT_EQ(editContainer(still.data(), still.size(), edit).error.kind, EncodeError::Kind::SettingsRefused);
  edit.loopCount.reset();
  EXPECT_TRUE(editContainer(still.data(), still.size(), edit).ok());
}
