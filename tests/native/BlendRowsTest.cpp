/*
 * Holds blendPixelOver and blendRowOver to a reference kept here, byte for byte. The first test
 * runs single pixels through every pair of alphas; the second runs whole rows in which opaque,
 * transparent and translucent pixels come in runs. Both sides blend in place, so each test gives
 * them equal copies of the canvas before either runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "compose/BlendRows.h"

namespace {

// libwebp's BlendPixelNonPremult, transcribed with its own types: the
// reference every byte of the row code must match.
void libwebpBlend(const uint8_t* src, uint8_t* dst) {
  const uint8_t srcA = src[3];
  if (srcA == 0) return;
  const uint8_t dstA = dst[3];
  // The factor is at most 255 - srcA, so blendA cannot wrap, and as srcA is at least 1 here the
  // division below never meets zero.
  const uint8_t dstFactorA = static_cast<uint8_t>((dstA * (256 - srcA)) >> 8);
  const uint8_t blendA = static_cast<uint8_t>(srcA + dstFactorA);
  const uint32_t scale = (1UL << 24) / blendA;
  for (int c = 0; c < 3; ++c) {
    const uint32_t unscaled = src[c] * srcA + dst[c] * dstFactorA;
    // The product fits 32 bits, as unscaled is at most 255 * blendA. Source 200 at alpha 128 over
    // an opaque 100: factor 127, blendA 255, scale 65793, and 38300 * 65793 >> 24 gives 150.
    dst[c] = static_cast<uint8_t>((unscaled * scale) >> 24);
  }
  dst[3] = blendA;
}

// libwebp's row: only pixels that are not opaque are blended; opaque ones
// stay what the frame decoded.
void libwebpRow(const uint8_t* src, uint8_t* dst, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Opaque pixels must skip the blend because its truncation would change them: colour 1 at
    // alpha 255 gives 255 * 65793 = 16777215, which shifts down to 0.
    if (src[i * 4 + 3] == 255) {
      std::memcpy(dst + i * 4, src + i * 4, 4);
    } else {
      libwebpBlend(src + i * 4, dst + i * 4);
    }
  }
}

TEST(BlendRowsTest, EveryAlphaPairGivesLibwebpsBytes) {
  // Every frame alpha over every canvas alpha, with colours at the extremes
  // and in between, where rounding differs most.
  const uint8_t colours[] = {0, 1, 127, 128, 200, 254, 255};
  // Counted rather than expected one by one, so that a broken blend gives one failure, not up to
  // millions.
  int mismatches = 0;
  for (int frameAlpha = 0; frameAlpha < 256; ++frameAlpha) {
    for (int canvasAlpha = 0; canvasAlpha < 256; ++canvasAlpha) {
      for (uint8_t frameColour : colours) {
        for (uint8_t canvasColour : colours) {
          const uint8_t frame[4] = {frameColour, static_cast<uint8_t>(255 - frameColour), canvasColour,
                                    static_cast<uint8_t>(frameAlpha)};
          uint8_t expected[4] = {canvasColour, frameColour, static_cast<uint8_t>(255 - canvasColour),
                                 static_cast<uint8_t>(canvasAlpha)};
          uint8_t actual[4];
          std::memcpy(actual, expected, 4);
          libwebpRow(frame, expected, 1);
          blendPixelOver(frame, actual);
          if (std::memcmp(expected, actual, 4) != 0) ++mismatches;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(BlendRowsTest, RowsOfRunsGiveLibwebpsBytes) {
  std::mt19937 random(7);
  struct Row {
    const char* name;
    int opaqueWeight;
    int transparentWeight;
    int translucentWeight;
  } rows[] = {
      {"all opaque", 1, 0, 0},        {"all transparent", 0, 1, 0}, {"all translucent", 0, 0, 1},
      {"long runs of each", 8, 8, 1}, {"mixed", 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (size_t width : {1u, 2u, 7u, 16u, 33u, 300u}) {
      std::vector<uint8_t> frame(width * 4);
      std::vector<uint8_t> canvas(width * 4);
      for (uint8_t& byte : canvas) byte = static_cast<uint8_t>(random());
      std::discrete_distribution<int> kind({static_cast<double>(row.opaqueWeight),
                                            static_cast<double>(row.transparentWeight),
                                            static_cast<double>(row.translucentWeight)});
      int current = kind(random);
      for (size_t x = 0; x < width; ++x) {
        // A kind lasts until a redraw, about one pixel in six, which may pick the same kind again.
        if (random() % 6 == 0) current = kind(random);
        for (int c = 0; c < 3; ++c) frame[x * 4 + c] = static_cast<uint8_t>(random());
        // Translucent alphas stay within 1 to 254, clear of the other two kinds.
        frame[x * 4 + 3] = current == 0 ? 255 : current == 1 ? 0 : static_cast<uint8_t>(1 + random() % 254);
      }
      std::vector<uint8_t> expected = canvas;
      libwebpRow(frame.data(), expected.data(), width);
      blendRowOver(frame.data(), canvas.data(), static_cast<uint32_t>(width));
      EXPECT_EQ(canvas, expected) << "width " << width;
    }
  }
}

}  // namespace
