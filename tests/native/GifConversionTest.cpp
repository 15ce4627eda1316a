// GIF conversion on hostile input: the fuzz target's body replayed over the
// corpus, every truncation and many corruptions of it, and the limits that
// keep a few bytes from asking for gigabytes. Agreement with gif2webp is
// the JVM tests' part.
#include <gtest/gtest.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "GifConversionCheck.h"
#include "GifWriter.h"
#include "decode/WebPHolders.h"
#include "decode/WebPInternal.h"
#include "gif/GifConversion.h"

namespace {

TEST(GifConversionTest, EveryCorpusGifConverts) {
  for (const gifgen::NamedGif& gif : gifgen::gifCorpus()) {
    SCOPED_TRACE(gif.name);
    EncodeSettings settings;
    settings.lossless = true;
    const EncodeResult converted =
        convertGif(gif.bytes.data(), gif.bytes.size(), settings, GifMetadata{}, kGifFuzzLimits);
    EXPECT_TRUE(converted.ok()) << converted.error.detail;
    EXPECT_EQ(checkGifConversion(gif.bytes.data(), gif.bytes.size()), "");
  }
}

// Cut anywhere: in the header, a palette, an extension, the pixels; and no
// bytes at all, not even an address.
TEST(GifConversionTest, EveryTruncationFailsCleanly) {
  EXPECT_EQ(checkGifConversion(nullptr, 0), "");
  for (const gifgen::NamedGif& gif : gifgen::gifCorpus()) {
    if (gif.name != "restore-previous" && gif.name != "metadata" && gif.name != "interlace") continue;
    for (size_t length = 0; length < gif.bytes.size(); ++length) {
      ASSERT_EQ(checkGifConversion(gif.bytes.data(), length), "") << gif.name << " cut to " << length;
    }
  }
}

// Each byte set to 0, to 255 and flipped, every few bytes of every GIF.
TEST(GifConversionTest, CorruptedBytesNeitherCrashNorBreakTheOutput) {
  for (const gifgen::NamedGif& gif : gifgen::gifCorpus()) {
    std::vector<uint8_t> bytes = gif.bytes;
    for (size_t at = 0; at < bytes.size(); at += 3) {
      const uint8_t original = bytes[at];
      for (const uint8_t value : {uint8_t{0}, uint8_t{0xFF}, static_cast<uint8_t>(~original)}) {
        bytes[at] = value;
        ASSERT_EQ(checkGifConversion(bytes.data(), bytes.size()), "")
            << gif.name << ", byte " << at << " set to " << int{value};
      }
      bytes[at] = original;
    }
  }
}

// What each GIF that once found a fault gives: refused at once where a few
// bytes asked for minutes of work; a reason, and nothing leaked, where no
// WebP can be made; a still where gif2webp fails on frames that change
// nothing. The fuzz target's body holds for each too.
TEST(GifConversionTest, GifsThatOnceFoundFaultsGiveWhatTheyShould) {
  const struct {
    const char* name;
    const char* failure;  // null: converts
  } cases[] = {
      {"two-pixels-on-8192", "2 frames of 8192 x 8192 are more work than its"},
      {"sixty-pixels-on-4096", "60 frames of 4096 x 4096 are more work than its"},
      {"sixty-pixels-on-8192", "60 frames of 8192 x 8192 are more work than its"},
      {"one-frame-wider-than-a-still", "a single-frame result over 16383 pixels on a side cannot be a still"},
      {"unchanging-frames", nullptr},
  };
  const std::vector<gifgen::NamedGif> gifs = gifgen::hostileGifs();
  ASSERT_EQ(gifs.size(), std::size(cases));
  for (size_t i = 0; i < gifs.size(); ++i) {
    SCOPED_TRACE(gifs[i].name + ", " + std::to_string(gifs[i].bytes.size()) + " bytes");
    ASSERT_EQ(gifs[i].name, cases[i].name);
    EncodeSettings settings;
    settings.lossless = true;
    const EncodeResult converted =
        convertGif(gifs[i].bytes.data(), gifs[i].bytes.size(), settings, GifMetadata{}, ImageLimits{});
    if (cases[i].failure != nullptr) {
      EXPECT_NE(converted.error.detail.find(cases[i].failure), std::string::npos) << converted.error.detail;
      EXPECT_TRUE(converted.bytes.empty());
    } else {
      ASSERT_TRUE(converted.ok()) << converted.error.detail;
      const WebPData webp{converted.bytes.data(), converted.bytes.size()};
      const DemuxerHolder demuxer(WebPDemux(&webp));
      ASSERT_NE(demuxer, nullptr);
      EXPECT_EQ(WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT), 1u);
      EXPECT_EQ(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG, 0u);
    }
    EXPECT_EQ(checkGifConversion(gifs[i].bytes.data(), gifs[i].bytes.size()), "");
  }
}

// The work budget reads a GIF's frames from its records alone: a GIF just
// within it converts, and one frame more is refused before any is decoded.
TEST(GifConversionTest, TheWorkBudgetCountsEveryFrame) {
  gifgen::GifSpec spec;
  spec.width = 64;
  spec.height = 64;
  spec.globalPalette = gifgen::rampPalette(4, 1);
  for (int i = 0; i < 5; ++i) spec.frames.push_back(gifgen::patternFrame(0, 0, 8, 8, 4, i));
  const std::vector<uint8_t> gif = gifgen::writeGif(spec);
  ImageLimits limits;
  const uint64_t counted = std::max<uint64_t>(gif.size(), ImageLimits::kSmallestCountedBytes);
  for (const uint64_t frames : {5u, 4u}) {
    limits.workPerByte = ImageLimits::kConversionCostShare * ((64 * 64 * frames + counted - 1) / counted);
    const EncodeResult converted =
        convertGif(gif.data(), gif.size(), EncodeSettings{}, GifMetadata{}, limits);
    EXPECT_EQ(converted.ok(), frames == 5) << frames << " frames' worth: " << converted.error.detail;
  }
}

// A GIF whose bytes are mostly padding: `frames` one-pixel frames on a
// `side` x `side` screen (one pixel blinking), and a comment of `padding`
// bytes.
std::vector<uint8_t> paddedGif(int side, int frames, size_t padding) {
  gifgen::GifSpec spec;
  spec.width = side;
  spec.height = side;
  spec.globalPalette = gifgen::rampPalette(4, 2);
  spec.comment = std::string(padding, 'x');
  for (int i = 0; i < frames; ++i) spec.frames.push_back(gifgen::patternFrame(0, 0, 1, 1, 4, i % 2));
  return gifgen::writeGif(spec);
}

// Converting costs far more per pixel than decoding, so a GIF's bytes buy a
// share of the work an image's do, refused before any pixel is decoded; and
// what the converter accepts, a decoder accepts: a GIF that passes but makes
// a WebP too small for its work is refused, not written.
TEST(GifConversionTest, ConversionHasAWorkRateOfItsOwnAndMakesWhatDecodesAgree) {
  // 64 one-pixel frames on 4096 x 4096, padded to 64 KB: within the work
  // that 64 KB buy a decoder, far over what they buy a conversion.
  const std::vector<uint8_t> heavy = paddedGif(4096, 64, 64 << 10);
  ASSERT_TRUE(ImageLimits{}.withinWorkBudget(4096 * 4096, 64, heavy.size()));
  const EncodeResult refused =
      convertGif(heavy.data(), heavy.size(), EncodeSettings{}, GifMetadata{}, ImageLimits{});
  EXPECT_NE(refused.error.detail.find("the GIF's 64 frames of 4096 x 4096 are more work than its"),
            std::string::npos)
      << refused.error.detail;

  // 24 frames of one blinking pixel on 1024 x 1024, padded so that the
  // conversion may go on: the WebP it makes takes about a kilobyte, too few
  // for its frames.
  const std::vector<uint8_t> padded = paddedGif(1024, 24, 48 << 10);
  ASSERT_TRUE(ImageLimits{}.withinConversionBudget(1024 * 1024, 24, padded.size()));
  EncodeSettings lossless;
  lossless.lossless = true;
  const EncodeResult tooSmall =
      convertGif(padded.data(), padded.size(), lossless, GifMetadata{}, ImageLimits{});
  EXPECT_FALSE(tooSmall.ok());
  EXPECT_TRUE(tooSmall.bytes.empty());
  EXPECT_NE(tooSmall.error.detail.find("decoders would refuse it"), std::string::npos)
      << tooSmall.error.detail;

  // Whatever converts, decodes.
  for (const gifgen::NamedGif& gif : gifgen::gifCorpus()) {
    const EncodeResult converted =
        convertGif(gif.bytes.data(), gif.bytes.size(), EncodeSettings{}, GifMetadata{}, ImageLimits{});
    if (!converted.ok()) continue;
    EXPECT_FALSE(WebPInternal::overCopyOf(converted.bytes.data(), converted.bytes.size())->inert())
        << gif.name;
  }
}

// A screen announced in a few bytes is checked against the pixel budget
// before anything is allocated for it.
TEST(GifConversionTest, HugeScreensAreRefusedUpFront) {
  const struct {
    int width;
    int height;
    const char* reason;
  } cases[] = {{65535, 65535, "65535 x 65535 is more than the pixel budget"},
               {16383, 16383, "16383 x 16383 is more than the pixel budget"}};
  for (const auto& c : cases) {
    gifgen::GifSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.globalPalette = gifgen::rampPalette(2, 0);
    spec.frames.push_back(gifgen::patternFrame(0, 0, 2, 2, 2, 0));
    const std::vector<uint8_t> gif = gifgen::writeGif(spec);
    const EncodeResult converted =
        convertGif(gif.data(), gif.size(), EncodeSettings{}, GifMetadata{}, ImageLimits{});
    EXPECT_NE(converted.error.detail.find(c.reason), std::string::npos) << converted.error.detail;
  }
}

}  // namespace
