#include <gtest/gtest.h>

#include <vector>

#include "PixelRows.h"
#include "PremultiplyTable.h"

namespace {

TEST(PixelRowsTest, PremultipliesEveryValueUnderEveryAlphaRoundingDown) {
  const std::vector<uint8_t> straight = everyColourUnderEveryAlpha();
  std::vector<uint8_t> out(straight.size());
  copyRgbaRows(straight.data(), 256 * 4, out.data(), 256 * 4, 256, 256, true);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], premultipliedByte(straight, i))
        << "byte " << i % 4 << " of value " << +straight[i] << " under alpha " << +straight[i / 4 * 4 + 3];
  }
}

TEST(PixelRowsTest, CopiesRowsBetweenStridesWithoutTouchingThePadding) {
  const uint32_t width = 3;
  const uint32_t height = 4;
  std::vector<uint8_t> src(width * 4 * height);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
  for (bool premultiply : {false, true}) {
    SCOPED_TRACE(premultiply);
    const size_t stride = width * 4 + 5;
    std::vector<uint8_t> dst(stride * height, 0xEE);
    copyRgbaRows(src.data(), width * 4, dst.data(), stride, width, height, premultiply);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < stride; ++x) {
        const uint8_t got = dst[y * stride + x];
        if (x >= width * 4) {
          EXPECT_EQ(got, 0xEE);
          continue;
        }
        const uint8_t* pixel = &src[y * width * 4 + (x / 4) * 4];
        const unsigned expected = !premultiply || x % 4 == 3 ? pixel[x % 4] : pixel[x % 4] * pixel[3] / 255u;
        EXPECT_EQ(got, expected);
      }
    }
  }
}

}  // namespace
