// Frames at a target size: animations against the full-size frames scaled
// down ideally (the quality bar), unchanged where no frame reached (no
// shimmer), seeks against play, every size from 1 x 1 up; stills against
// libwebp's own cropped and scaled decoding; and what is refused.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "GifWriter.h"
#include "HeapInUse.h"
#include "QuietLogTest.h"
#include "ScaledIdeal.h"
#include "Workloads.h"
#include "compose/ScaledCompositor.h"
#include "decode/AnimationFrames.h"
#include "decode/WebPInternal.h"
#include "gif/GifConversion.h"

namespace {

using fixtures::MuxFrame;
using Refusal = WebPInternal::TargetRefusal;

std::unique_ptr<WebPInternal> decoderOf(const std::vector<uint8_t>& bytes) {
  return WebPInternal::overCopyOf(bytes.data(), bytes.size());
}

std::unique_ptr<WebPInternal> decoderAt(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
  auto decoder = decoderOf(bytes);
  EXPECT_EQ(decoder->setTarget(decoder->wholeCanvasAt(width, height)), Refusal::None);
  return decoder;
}

// The next frame as premultiplied tight rows (the canvas as it is kept).
std::vector<uint8_t> nextPremultiplied(WebPInternal& decoder) {
  const WebPInfo info = decoder.info();
  std::vector<uint8_t> rows(size_t{static_cast<uint32_t>(info.canvasWidth)} * info.canvasHeight * 4);
  decoder.nextFrameInto(rows.data(), static_cast<size_t>(info.canvasWidth) * 4,
                        PixelLayout::PremultipliedRgba);
  return rows;
}

std::vector<uint8_t> nextStraight(WebPInternal& decoder) {
  const WebPInfo info = decoder.info();
  std::vector<uint8_t> rgba(size_t{static_cast<uint32_t>(info.canvasWidth)} * info.canvasHeight * 4);
  decoder.nextFrame(rgba.data(), static_cast<unsigned int>(rgba.size()));
  return rgba;
}

struct Fixture {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Animations like real ones: translucent stickers that change most of the
// canvas, a disc moving over a still drawing (small rectangles, lossy and
// lossless), a scene with a ball on an opaque photo, a photo panned.
const std::vector<Fixture>& realFixtures() {
  static const std::vector<Fixture> fixtures = {
      {"sticker 64 lossy", fixtures::encodeLossyAnimation(stickerFrames(64, 12), 0, 75)},
      {"sticker 512 lossy", fixtures::encodeLossyAnimation(movingDiscFrames(512, 8), 0, 75)},
      {"sticker 512 lossless", fixtures::encodeLosslessAnimation(movingDiscFrames(512, 8), 0)},
      {"translucent sticker 256 lossless", fixtures::encodeLosslessAnimation(stickerFrames(256, 8), 0)},
      {"scene 480 x 270", fixtures::encodeLossyAnimation(sceneFrames(480, 270, 6), 0, 75)},
      {"pan 240 x 136", fixtures::encodeLossyAnimation(panFrames(240, 136, 4), 0, 75)},
  };
  return fixtures;
}

// Opaque frames that meet inside target pixels at every size that divides
// the 100 x 100 canvas unevenly: a picture in four quadrants, drawn one by
// one over a transparent canvas, and a GIF converted band by band, as
// gif2webp (and GifConverter) convert a GIF whose frames each add a band.
std::vector<uint8_t> quadrantsAnimation() {
  std::vector<MuxFrame> frames;
  const int cuts[3] = {0, 52, 100};
  const int rowCuts[3] = {0, 46, 100};
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    MuxFrame frame;
    frame.x = cuts[quadrant % 2];
    frame.y = rowCuts[quadrant / 2];
    frame.picture = fixtures::pattern(cuts[quadrant % 2 + 1] - frame.x, rowCuts[quadrant / 2 + 1] - frame.y,
                                      quadrant, true);
    frame.blend = quadrant % 2 == 0;
    frame.lossy = quadrant == 3;
    frames.push_back(frame);
  }
  return fixtures::muxAnimation(100, 100, frames, 0);
}

std::vector<uint8_t> bandsConvertedFromGif() {
  gifgen::GifSpec spec;
  spec.width = 100;
  spec.height = 100;
  spec.globalPalette = gifgen::rampPalette(16, 3);
  spec.loopCount = 0;
  for (int y = 0, band = 0; y < 100; y += 7, ++band) {
    spec.frames.push_back(gifgen::patternFrame(0, y, 100, std::min(7, 100 - y), 16, band));
  }
  const std::vector<uint8_t> gif = gifgen::writeGif(spec);
  EncodeSettings settings;
  settings.lossless = true;
  const EncodeResult converted = convertGif(gif.data(), gif.size(), settings, GifMetadata{}, ImageLimits{});
  EXPECT_TRUE(converted.ok()) << converted.error.detail;
  return converted.bytes;
}

const std::vector<Fixture>& meetingFixtures() {
  static const std::vector<Fixture> fixtures = {
      {"quadrants meeting off the grid", quadrantsAnimation()},
      {"bands of a GIF", bandsConvertedFromGif()},
  };
  return fixtures;
}

// Random animations with odd sizes, even offsets (all WebP allows), every
// disposal and blending, lossy and lossless, 1 x 1 and one-pixel-thin frames.
std::vector<uint8_t> randomAnimation(uint32_t seed, int& canvasWidth, int& canvasHeight) {
  std::mt19937 random(seed);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  canvasWidth = 9 + below(40);
  canvasHeight = 7 + below(40);
  std::vector<MuxFrame> frames;
  const int count = 3 + below(6);
  for (int i = 0; i < count; ++i) {
    MuxFrame frame;
    frame.x = 2 * below(canvasWidth / 2);
    frame.y = 2 * below(canvasHeight / 2);
    const int kind = below(6);
    const int width = kind == 0 ? 1 : 1 + below(canvasWidth - frame.x);
    const int height = kind == 1 ? 1 : 1 + below(canvasHeight - frame.y);
    frame.picture = fixtures::pattern(width, height, static_cast<int>(seed) + i, below(3) == 0);
    frame.disposeToBackground = below(3) == 0;
    frame.blend = below(3) != 0;
    frame.lossy = below(4) == 0;
    frame.durationMs = 10 + below(50);
    frames.push_back(frame);
  }
  return fixtures::muxAnimation(canvasWidth, canvasHeight, frames, 0);
}

class TargetSizeTest : public QuietLogTest {};

// The bar: every frame at least 28 dB from the ideal, 32 dB on average, and
// opaque wherever every source pixel of a target pixel is.
void expectTheQualityBar(const Fixture& fixture, uint32_t targetWidth, uint32_t targetHeight) {
  auto full = decoderOf(fixture.bytes);
  const WebPInfo info = full->info();
  const auto width = static_cast<uint32_t>(info.canvasWidth);
  const auto height = static_cast<uint32_t>(info.canvasHeight);
  auto scaled = decoderAt(fixture.bytes, targetWidth, targetHeight);
  SCOPED_TRACE(fixture.name + " at " + std::to_string(targetWidth) + " x " + std::to_string(targetHeight));
  double worst = 99;
  double sum = 0;
  for (int i = 0; i < info.frameCount; ++i) {
    const std::vector<uint8_t> fullFrame = nextStraight(*full);
    const std::vector<uint8_t> scaledFrame = nextPremultiplied(*scaled);
    const double psnr =
        psnrAgainst(scaledFrame, idealDownscale(fullFrame, width, height, targetWidth, targetHeight));
    EXPECT_GE(psnr, 28.0) << "frame " << i;
    const long translucent =
        firstTranslucentWhereOpaque(fullFrame, width, height, scaledFrame, targetWidth, targetHeight);
    EXPECT_EQ(translucent, -1) << "frame " << i << ": translucent at pixel " << translucent % targetWidth
                               << ", " << translucent / targetWidth << " where every source pixel is opaque";
    worst = std::min(worst, psnr);
    sum += psnr;
  }
  const double mean = sum / info.frameCount;
  EXPECT_GE(mean, 32.0);
  std::printf("%-34s %3u x %3u: mean %.1f dB, worst %.1f dB\n", fixture.name.c_str(), targetWidth,
              targetHeight, mean, worst);
}

TEST_F(TargetSizeTest, AnimationsHoldTheQualityBarAtHalfAndAThird) {
  for (const Fixture& fixture : realFixtures()) {
    const WebPInfo info = decoderOf(fixture.bytes)->info();
    for (const uint32_t divisor : {2u, 3u}) {
      expectTheQualityBar(fixture, (static_cast<uint32_t>(info.canvasWidth) + divisor / 2) / divisor,
                          (static_cast<uint32_t>(info.canvasHeight) + divisor / 2) / divisor);
    }
  }
}

// Frames that meet inside a target pixel fill it together: no seam, no
// translucent row where two opaque bands meet.
TEST_F(TargetSizeTest, FramesMeetingInsideATargetPixelLeaveNoSeam) {
  for (const Fixture& fixture : meetingFixtures()) {
    for (const uint32_t size : {30u, 45u, 60u}) expectTheQualityBar(fixture, size, size);
  }
}

// Opaque wherever every source pixel is, on random animations whose frames
// meet, overlap, blend, are disposed and have alpha edges of their own
// inside target pixels.
TEST_F(TargetSizeTest, OpaqueWhereverEverySourcePixelIsOpaque) {
  for (uint32_t seed = 200; seed < 260; ++seed) {
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> bytes = randomAnimation(seed, width, height);
    for (const uint32_t divisor : {2u, 3u, 7u}) {
      const uint32_t targetWidth = std::max(1u, static_cast<uint32_t>(width) * 2 / (divisor + 1));
      const uint32_t targetHeight = std::max(1u, static_cast<uint32_t>(height) / divisor);
      SCOPED_TRACE("random " + std::to_string(seed) + " at " + std::to_string(targetWidth) + " x " +
                   std::to_string(targetHeight));
      auto full = decoderOf(bytes);
      auto scaled = decoderAt(bytes, targetWidth, targetHeight);
      for (int i = 0; i < full->info().frameCount; ++i) {
        const long translucent = firstTranslucentWhereOpaque(
            nextStraight(*full), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
            nextPremultiplied(*scaled), targetWidth, targetHeight);
        ASSERT_EQ(translucent, -1) << "frame " << i;
      }
    }
  }
}

// Frames whose alpha changes within nearly every target pixel: noise, on
// the whole canvas, blending, one disposed.
std::vector<uint8_t> noisyAlphaAnimation(int side) {
  std::vector<MuxFrame> frames;
  for (int i = 0; i < 5; ++i) {
    MuxFrame frame;
    frame.picture = fixtures::pattern(side - 2 * i, side - 2 * i, 50 + i);
    frame.x = 2 * i;
    frame.disposeToBackground = i == 2;
    frames.push_back(frame);
  }
  return fixtures::muxAnimation(side, side, frames, 0);
}

// Where alpha changes within every target pixel, keeping split pixels would
// cost far more than the full-size canvas: they never take more than half
// of one, beyond which the frames are composed at full size and averaged.
// The frames stay at the quality bar, and seeks give what play gives.
TEST_F(TargetSizeTest, KeptPixelsNeverCostMoreThanHalfAFullSizeCanvas) {
  constexpr int kSide = 160;
  const Fixture noisy{"noisy alpha 160", noisyAlphaAnimation(kSide)};
  const size_t fullCanvas = size_t{kSide} * kSide * 4;
  for (const uint32_t side : {159u, 120u, 80u, 53u}) {
    SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side));
    expectTheQualityBar(noisy, side, side);
    std::vector<std::vector<uint8_t>> played(5, std::vector<uint8_t>(size_t{side} * side * 4));
    {
      // The thread's scratch reaches its size first.
      auto warm = decoderAt(noisy.bytes, side, side);
      nextPremultiplied(*warm);
    }
    const std::optional<size_t> before = heapBytesInUse();
    auto decoder = decoderAt(noisy.bytes, side, side);
    for (size_t i = 0; i < played.size(); ++i) {
      decoder->nextFrameInto(played[i].data(), size_t{side} * 4, PixelLayout::PremultipliedRgba);
      if (before) {
        EXPECT_LT(*heapBytesInUse() - *before, noisy.bytes.size() + fullCanvas / 2 + (size_t{32} << 10))
            << "after frame " << i;
      }
    }
    for (uint32_t i = 0; i < 5; ++i) {
      auto seeker = decoderAt(noisy.bytes, side, side);
      ASSERT_TRUE(seeker->seekToFrame(i));
      EXPECT_EQ(nextPremultiplied(*seeker), played[i]) << "frame " << i;
    }
  }
}

// A target pixel that no frame reached between two deliveries (neither the
// frame drawn nor the one disposed before it) keeps its bytes.
TEST_F(TargetSizeTest, PixelsNoFrameReachedKeepTheirBytes) {
  std::vector<Fixture> cases = realFixtures();
  cases.insert(cases.end(), meetingFixtures().begin(), meetingFixtures().end());
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    int width = 0;
    int height = 0;
    cases.push_back({"random " + std::to_string(seed), randomAnimation(seed, width, height)});
  }
  for (const Fixture& fixture : cases) {
    const WebPInfo info = decoderOf(fixture.bytes)->info();
    const auto width = static_cast<uint32_t>(info.canvasWidth);
    const auto height = static_cast<uint32_t>(info.canvasHeight);
    const WebPData data{fixture.bytes.data(), fixture.bytes.size()};
    const DemuxerHolder demuxer(WebPDemux(&data));
    const std::optional<AnimationFrames> frames = AnimationFrames::of(data, demuxer.get());
    ASSERT_TRUE(frames);
    for (const uint32_t divisor : {2u, 3u, 5u}) {
      const uint32_t targetWidth = std::max(1u, width / divisor);
      const uint32_t targetHeight = std::max(1u, height / divisor);
      SCOPED_TRACE(fixture.name + " at " + std::to_string(targetWidth) + " x " +
                   std::to_string(targetHeight));
      auto decoder = decoderAt(fixture.bytes, targetWidth, targetHeight);
      std::vector<uint8_t> before = nextPremultiplied(*decoder);
      for (size_t i = 1; i < frames->size(); ++i) {
        const std::vector<uint8_t> after = nextPremultiplied(*decoder);
        const long changed = firstChangeNoFrameReached(before, after, (*frames)[i], (*frames)[i - 1], width,
                                                       height, targetWidth, targetHeight);
        ASSERT_EQ(changed, -1) << "frame " << i << ", pixel " << changed % static_cast<long>(targetWidth)
                               << ", " << changed / static_cast<long>(targetWidth);
        before = after;
      }
    }
  }
}

// Along one axis, any rectangles that split the canvas cover every target
// pixel exactly once in total: no gap, no overlap.
TEST_F(TargetSizeTest, RectanglesThatSplitTheCanvasCoverEachTargetPixelOnce) {
  std::mt19937 random(7);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  for (int round = 0; round < 200; ++round) {
    const uint32_t source = 1 + below(200);
    const uint32_t target = 1 + below(source);
    const ScaleAxis axis{source, target};
    std::vector<uint32_t> edges = {0, source};
    for (int cut = 0; cut < 6; ++cut) edges.push_back(below(source + 1));
    std::sort(edges.begin(), edges.end());
    for (uint32_t t = 0; t < target; ++t) {
      uint64_t covered = 0;
      for (size_t i = 0; i + 1 < edges.size(); ++i) covered += axis.coverage(edges[i], edges[i + 1], t);
      ASSERT_EQ(covered, source) << source << " onto " << target << ", pixel " << t;
    }
  }
}

// The widest span is exact, so that whole multiples keep blocks of their
// ratio's size (4 x 4 at a quarter) and no pixel reaches past its block.
TEST_F(TargetSizeTest, TheWidestSpanIsTheWidestThatOccurs) {
  for (uint32_t source = 1; source <= 130; ++source) {
    for (uint32_t target = 1; target <= source; ++target) {
      const ScaleAxis axis{source, target};
      uint32_t widest = 0;
      for (uint32_t t = 0; t < target; ++t)
        widest = std::max(widest, axis.endSourceOf(t) - axis.firstSourceOf(t));
      ASSERT_EQ(axis.widestSpan(), widest) << source << " onto " << target;
    }
  }
  EXPECT_EQ((ScaleAxis{512, 128}.widestSpan()), 4u);
}

// A seek composes from the key frame at or before the frame, and must give
// what playing up to it gives.
TEST_F(TargetSizeTest, SeeksGiveWhatPlayGives) {
  std::vector<Fixture> cases = {realFixtures()[0], realFixtures()[4], meetingFixtures()[0],
                                meetingFixtures()[1]};
  for (uint32_t seed = 100; seed < 120; ++seed) {
    int width = 0;
    int height = 0;
    cases.push_back({"random " + std::to_string(seed), randomAnimation(seed, width, height)});
  }
  for (const Fixture& fixture : cases) {
    const WebPInfo info = decoderOf(fixture.bytes)->info();
    const uint32_t targetWidth = std::max(1, info.canvasWidth / 3);
    const uint32_t targetHeight = std::max(1, info.canvasHeight / 2);
    SCOPED_TRACE(fixture.name);
    auto player = decoderAt(fixture.bytes, targetWidth, targetHeight);
    std::vector<std::vector<uint8_t>> played;
    for (int i = 0; i < info.frameCount; ++i) played.push_back(nextStraight(*player));
    for (int i = info.frameCount - 1; i >= 0; --i) {
      auto seeker = decoderAt(fixture.bytes, targetWidth, targetHeight);
      ASSERT_TRUE(seeker->seekToFrame(static_cast<uint32_t>(i)));
      EXPECT_EQ(nextStraight(*seeker), played[static_cast<size_t>(i)]) << "frame " << i;
      // And backwards on the same decoder, from wherever it stands.
      ASSERT_TRUE(player->seekToFrame(static_cast<uint32_t>(i)));
      EXPECT_EQ(nextStraight(*player), played[static_cast<size_t>(i)])
          << "frame " << i << " after a seek back";
    }
  }
}

// Every size from 1 x 1 up to the canvas draws valid premultiplied pixels,
// straight and premultiplied roads agree, and the canvas's own size gives
// exactly the full-size frames.
TEST_F(TargetSizeTest, EverySizeFromOnePixelToTheCanvas) {
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> bytes = randomAnimation(5, width, height);
  auto full = decoderOf(bytes);
  const int frameCount = full->info().frameCount;
  std::vector<std::vector<uint8_t>> fullFrames;
  for (int i = 0; i < frameCount; ++i) fullFrames.push_back(nextStraight(*full));
  for (int targetWidth = 1; targetWidth <= width; targetWidth += (targetWidth < 4 ? 1 : 5)) {
    for (int targetHeight = 1; targetHeight <= height; targetHeight += (targetHeight < 4 ? 1 : 7)) {
      SCOPED_TRACE(std::to_string(targetWidth) + " x " + std::to_string(targetHeight));
      auto premultiplied =
          decoderAt(bytes, static_cast<uint32_t>(targetWidth), static_cast<uint32_t>(targetHeight));
      auto straight =
          decoderAt(bytes, static_cast<uint32_t>(targetWidth), static_cast<uint32_t>(targetHeight));
      for (int i = 0; i < frameCount; ++i) {
        const std::vector<uint8_t> rows = nextPremultiplied(*premultiplied);
        const std::vector<uint8_t> rgba = nextStraight(*straight);
        EXPECT_EQ(premultiplied->info().width, targetWidth);
        for (size_t p = 0; p < rows.size(); p += 4) {
          ASSERT_LE(std::max({rows[p], rows[p + 1], rows[p + 2]}), rows[p + 3]);
          ASSERT_EQ(rows[p + 3], rgba[p + 3]);
        }
      }
    }
  }
  auto same = decoderAt(bytes, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  for (int i = 0; i < frameCount; ++i) EXPECT_EQ(nextStraight(*same), fullFrames[static_cast<size_t>(i)]);
}

// Transparent pixels carry colour under them in lossless files; none of it
// may reach the edge of what is drawn.
TEST_F(TargetSizeTest, ColourUnderTransparentPixelsDoesNotBleed) {
  fixtures::Picture picture = fixtures::filled(8, 8, 0x00FF0000);  // transparent, green beneath
  for (int y = 0; y < 8; ++y) {
    for (int x = 4; x < 8; ++x) std::memcpy(picture.pixel(x, y), "\xff\x00\x00\xff", 4);  // opaque red
  }
  const std::vector<uint8_t> bytes = fixtures::muxAnimation(8, 8, {{picture, 0, 0}, {picture, 0, 0}}, 0);
  for (const uint32_t size : {2u, 3u, 5u}) {
    auto decoder = decoderAt(bytes, size, size);
    const std::vector<uint8_t> rgba = nextStraight(*decoder);
    for (size_t p = 0; p < rgba.size(); p += 4) {
      if (rgba[p + 3] != 0) {
        EXPECT_EQ(rgba[p + 1], 0) << "green at pixel " << p / 4 << " of " << size;
      }
    }
  }
}

// Stills are libwebp's own: its cropping and scaling while it decodes.
TEST_F(TargetSizeTest, StillsAreLibwebpsCroppedAndScaledDecode) {
  const Fixture stills[] = {
      {"lossless with alpha", fixtures::encodeStill(fixtures::pattern(61, 47, 3))},
      {"lossy", fixtures::encodeLossyStill(fixtures::pattern(61, 47, 4, true), 80)},
      {"lossy with alpha", fixtures::encodeLossyStill(fixtures::pattern(61, 47, 5), 80)},
  };
  const TargetSize targets[] = {
      {0, 0, 61, 47, 30, 23}, {0, 0, 61, 47, 1, 1}, {0, 0, 61, 47, 61, 47}, {4, 6, 40, 30, 13, 10},
      {3, 5, 20, 20, 20, 20}, {60, 46, 1, 1, 1, 1}, {0, 0, 61, 47, 61, 3},
  };
  for (const Fixture& still : stills) {
    for (const TargetSize& target : targets) {
      SCOPED_TRACE(still.name + " region " + std::to_string(target.regionX) + "," +
                   std::to_string(target.regionY) + " " + std::to_string(target.regionWidth) + "x" +
                   std::to_string(target.regionHeight) + " to " + std::to_string(target.width) + "x" +
                   std::to_string(target.height));
      WebPDecoderConfig config;
      ASSERT_TRUE(WebPInitDecoderConfig(&config));
      config.options.use_cropping = 1;
      config.options.crop_left = static_cast<int>(target.regionX);
      config.options.crop_top = static_cast<int>(target.regionY);
      config.options.crop_width = static_cast<int>(target.regionWidth);
      config.options.crop_height = static_cast<int>(target.regionHeight);
      config.options.use_scaling = 1;
      config.options.scaled_width = static_cast<int>(target.width);
      config.options.scaled_height = static_cast<int>(target.height);
      config.output.colorspace = MODE_RGBA;
      ASSERT_EQ(WebPDecode(still.bytes.data(), still.bytes.size(), &config), VP8_STATUS_OK);
      const std::vector<uint8_t> expected(config.output.u.RGBA.rgba,
                                          config.output.u.RGBA.rgba + config.output.u.RGBA.size);
      WebPFreeDecBuffer(&config.output);

      auto decoder = decoderOf(still.bytes);
      ASSERT_EQ(decoder->setTarget(target), Refusal::None);
      EXPECT_EQ(decoder->info().canvasWidth, static_cast<int>(target.width));
      EXPECT_EQ(nextStraight(*decoder), expected);
      EXPECT_EQ(decoder->info().width, static_cast<int>(target.width));
      EXPECT_EQ(decoder->info().height, static_cast<int>(target.height));
      // A buffer a row short gets what fits.
      ASSERT_TRUE(decoder->seekToFrame(0));
      std::vector<uint8_t> shorter(expected.size() - target.width * 4);
      decoder->nextFrame(shorter.data(), static_cast<unsigned int>(shorter.size()));
      EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), expected.begin()));
    }
  }
}

// An animation 2 pixels wide and `height` tall that ends covered in one
// translucent colour: frames stacked down it one after another, as a frame
// is at most 16383 pixels tall.
constexpr uint32_t kTallColour = 0xC8643280;
std::vector<uint8_t> tallAnimation(int height) {
  std::vector<MuxFrame> frames;
  for (int y = 0; y < height; y += 16382) {
    MuxFrame frame;
    frame.y = y;
    frame.picture = fixtures::filled(2, std::min(16382, height - y), kTallColour);
    frames.push_back(frame);
  }
  return fixtures::muxAnimation(2, height, frames, 0);
}

TEST_F(TargetSizeTest, RefusesWhatItCannotShow) {
  const std::vector<uint8_t> still = fixtures::encodeStill(fixtures::pattern(20, 10, 1));
  int width = 0;
  int height = 0;
  const std::vector<uint8_t> animation = randomAnimation(3, width, height);
  // 70002 = 2 x 35001; 70001 shares no factor with it.
  const std::vector<uint8_t> tall = tallAnimation(70002);
  const std::vector<uint8_t> notWebP = {'n', 'o', 't'};
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
    TargetSize target;
    bool afterFrame;
    Refusal expected;
  } cases[] = {
      {"not WebP", notWebP, {0, 0, 1, 1, 1, 1}, false, Refusal::NoImage},
      {"zero width", still, {0, 0, 20, 10, 0, 5}, false, Refusal::OutOfRange},
      {"wider than the canvas", still, {0, 0, 20, 10, 21, 10}, false, Refusal::OutOfRange},
      {"taller than the region", still, {0, 0, 10, 5, 10, 6}, false, Refusal::OutOfRange},
      {"region past the canvas", still, {12, 0, 10, 10, 5, 5}, false, Refusal::OutOfRange},
      {"empty region", still, {0, 0, 0, 10, 1, 1}, false, Refusal::OutOfRange},
      {"after the first frame", still, {0, 0, 20, 10, 10, 5}, true, Refusal::FrameDelivered},
      {"a region of an animation", animation, {2, 0, 4, 4, 2, 2}, false, Refusal::RegionOfAnimation},
      {"an animation's whole canvas as a region",
       animation,
       {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3, 3},
       false,
       Refusal::None},
      {"an animation after a frame", animation, {0, 0, 4, 4, 4, 4}, true, Refusal::FrameDelivered},
      {"a still's region", still, {2, 2, 10, 6, 5, 3}, false, Refusal::None},
      {"a tall animation at a height sharing no factor",
       tall,
       {0, 0, 2, 70002, 1, 70001},
       false,
       Refusal::HeightTooFine},
      {"a tall animation at half its height", tall, {0, 0, 2, 70002, 1, 35001}, false, Refusal::None},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto decoder = decoderOf(row.bytes);
    const WebPInfo before = decoder->info();
    if (row.afterFrame) nextStraight(*decoder);
    EXPECT_EQ(decoder->setTarget(row.target), row.expected);
    if (row.expected != Refusal::None && !row.afterFrame) {
      EXPECT_EQ(decoder->info().canvasWidth, before.canvasWidth);
      EXPECT_EQ(decoder->info().canvasHeight, before.canvasHeight);
    }
  }
}

// At the finest ratio taken, 65535 rows onto 65534, every sum still fits:
// the covered canvas is the colour throughout, within rounding, where the
// stacked frames meet inside a target row too.
TEST_F(TargetSizeTest, TheFinestHeightRatioTakenAddsUp) {
  constexpr uint64_t kSource = 65535;
  constexpr uint64_t kTarget = 65534;
  const std::vector<uint8_t> tall = tallAnimation(static_cast<int>(kSource));
  auto decoder = decoderOf(tall);
  ASSERT_EQ(decoder->setTarget(decoder->wholeCanvasAt(1, kTarget)), Refusal::None);
  std::vector<uint8_t> last;
  for (int i = 0; i < decoder->info().frameCount; ++i) last = nextPremultiplied(*decoder);
  const int colour[4] = {0xC8, 0x64, 0x32, 0x80};
  for (uint64_t row = 0; row < kTarget; ++row) {
    for (size_t c = 0; c < 4; ++c) {
      const int expected = c == 3 ? colour[3] : (colour[c] * colour[3] + 127) / 255;
      ASSERT_NEAR(last[row * 4 + c], expected, 1) << "row " << row << " channel " << c;
    }
  }
}

// What a decoder at a target size holds: no full-size canvas; for 1080p
// shown at 480 x 270, at most an eighth of what the full-size road holds.
TEST_F(TargetSizeTest, HoldsTheTargetCanvasAndOneScratch) {
  // The first frames of the benchmark's 30-frame scene: a ball moving 40
  // pixels a frame over a still photo.
  std::vector<fixtures::TimedPicture> frames = sceneFrames(1920, 1080, 30);
  frames.resize(3);
  const std::vector<uint8_t> bytes = fixtures::encodeLossyAnimation(frames, 0, 75);
  auto full = decoderOf(bytes);
  auto scaled = decoderAt(bytes, 480, 270);
  const size_t encoded = bytes.size();
  const size_t fullBeside = full->bytesHeld() - encoded;
  const size_t scaledBeside = scaled->bytesHeld() - encoded;
  EXPECT_GE(fullBeside, size_t{1920} * 1080 * 4);
  EXPECT_LE(scaledBeside * 8, fullBeside) << scaledBeside << " bytes held beside the encoded copy";
}

}  // namespace
