/*
 * Checks the row conversions between straight and premultiplied RGBA byte by byte. Expected values
 * come from plain integer arithmetic or a helper, and for the vector variants from the first
 * variant in the list. Inputs cover every value under every alpha, then row widths, alignments and
 * strides. Bytes around the destination are filled with 0xEE beforehand, so a write outside the
 * row shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PremultiplyTable.h"
#include "pixels/PixelRows.h"

namespace {

TEST(PixelRowsTest, PremultipliesEveryValueUnderEveryAlphaRoundingDown) {
  const std::vector<uint8_t> straight = everyColourUnderEveryAlpha();
  std::vector<uint8_t> out(straight.size());
  copyRgbaRows(straight.data(), 256 * 4, out.data(), 256 * 4, 256, 256, PixelLayout::PremultipliedRgba);
  for (size_t i = 0; i < out.size(); ++i) {
    // Dividing and multiplying by 4 finds the pixel a byte belongs to: byte 6 is in the pixel
    // starting at 4, whose alpha is byte 7. The unary plus prints a byte as a number, not a
    // character.
    ASSERT_EQ(out[i], premultipliedByte(straight, i))
        << "byte " << i % 4 << " of value " << +straight[i] << " under alpha " << +straight[i / 4 * 4 + 3];
  }
}

// Every premultiplied value under every alpha goes back to the rounded
// quotient, clamped, as a division gives it.
TEST(PixelRowsTest, UnpremultipliesEveryValueUnderEveryAlphaAsDivisionRounds) {
  std::vector<uint8_t> premultiplied;
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    for (uint32_t value = 0; value < 256; ++value) {
      // Only the first channel varies; the second and third stay 0 and are not compared below.
      premultiplied.insert(premultiplied.end(),
                           {static_cast<uint8_t>(value), 0, 0, static_cast<uint8_t>(alpha)});
    }
  }
  std::vector<uint8_t> straight(premultiplied.size());
  unpremultiplyRow(premultiplied.data(), straight.data(), premultiplied.size() / 4);
  for (size_t i = 0; i < straight.size(); i += 4) {
    const uint32_t value = premultiplied[i];
    const uint32_t alpha = premultiplied[i + 3];
    // Adding half the alpha rounds to nearest: value 1 under alpha 2 gives (255 + 1) / 2 = 128.
    // Value 200 under alpha 100 gives 510, clamped to 255. Alpha 0 is handled apart, as it can't
    // divide.
    const uint32_t expected = alpha == 0 ? 0 : std::min(255u, (value * 255 + alpha / 2) / alpha);
    ASSERT_EQ(straight[i], expected) << "value " << value << " under alpha " << alpha;
    ASSERT_EQ(straight[i + 3], alpha);
  }
}

// Every variant this processor runs, on rows whose widths leave every kind
// of group and tail, and on rows that mix opaque, transparent and
// translucent groups of 8 pixels, alike or not in each 16; written at every
// pixel offset from a 32-byte boundary (and one that is not a pixel's), as
// buffers from Java lie, with nothing written around the row.
TEST(PixelRowsTest, EveryVectorVariantGivesThePlainBytes) {
  const std::vector<uint8_t> table = everyColourUnderEveryAlpha();
  std::vector<uint8_t> mixed(table.size());
  for (size_t i = 0; i < mixed.size(); i += 4) {
    const size_t group = i / 4 / 8;
    // Each group of 8 pixels reads from 4099 pixels further on than the one before, so
    // neighbouring groups differ. The shift is in whole pixels, which keeps alpha in the fourth
    // byte.
    std::memcpy(&mixed[i], &table[(i + group * 4099 * 4) % table.size()], 4);
    // In each five groups, two become opaque, two transparent, and the fifth keeps its alphas. As
    // five is odd, the pairs that make up 16 pixels run through (0,1), (2,3), (4,0), (1,2), (3,4),
    // both alike and mixed.
    if (group % 5 < 2) mixed[i + 3] = 255;
    if (group % 5 == 2 || group % 5 == 3) mixed[i + 3] = 0;
  }
  const std::vector<PremultiplyRow> variants = premultiplyRowVariants();
  ASSERT_GE(variants.size(), 1u);
  constexpr size_t guard = 32;
  // The cast gives both pointers one type, without which the braced list has no deducible element
  // type.
  for (const std::vector<uint8_t>* input : {&table, static_cast<const std::vector<uint8_t>*>(&mixed)}) {
    for (uint32_t width : {256u, 255u, 40u, 33u, 32u, 31u, 17u, 16u, 9u, 8u, 7u, 1u}) {
      for (size_t offset : {0u, 4u, 8u, 12u, 16u, 20u, 24u, 28u, 2u}) {
        std::vector<uint8_t> expected(width * 4);
        std::vector<uint8_t> area(width * 4 + 3 * guard);
        // Makes the row's address leave `offset` over a multiple of 32: with the area 16 past a
        // boundary and offset 4, start is 20. Start lies between 1 and 60, so at least 36 of the
        // 96 spare bytes follow the row.
        const size_t start = guard - reinterpret_cast<uintptr_t>(area.data()) % guard + offset;
        for (const PremultiplyRow& variant : variants) {
          SCOPED_TRACE(std::string(variant.name) + ", width " + std::to_string(width) + ", offset " +
                       std::to_string(offset));
          for (size_t row = 0; row < 256; ++row) {
            const uint8_t* source = input->data() + row * 256 * 4;
            variants.front().copy(source, expected.data(), width);
            // Refilled for each row, so that a stray write can't hide behind an earlier one.
            std::fill(area.begin(), area.end(), 0xEE);
            variant.copy(source, area.data() + start, width);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), area.begin() + start)) << "row " << row;
            ASSERT_TRUE(std::all_of(area.begin(), area.begin() + start, [](uint8_t b) { return b == 0xEE; }));
            ASSERT_TRUE(std::all_of(area.begin() + start + width * 4, area.end(),
                                    [](uint8_t b) { return b == 0xEE; }));
          }
        }
      }
    }
  }
}

TEST(PixelRowsTest, CopiesRowsBetweenStridesWithoutTouchingThePadding) {
  const uint32_t width = 3;
  const uint32_t height = 4;
  std::vector<uint8_t> src(width * 4 * height);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
  for (bool premultiply : {false, true}) {
    SCOPED_TRACE(premultiply);
    // Five bytes of padding make the stride 17, so later rows don't start on a multiple of 4.
    const size_t stride = width * 4 + 5;
    std::vector<uint8_t> dst(stride * height, 0xEE);
    copyRgbaRows(src.data(), width * 4, dst.data(), stride, width, height, rgbaLayout(premultiply));
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < stride; ++x) {
        const uint8_t got = dst[y * stride + x];
        if (x >= width * 4) {
          EXPECT_EQ(got, 0xEE);
          continue;
        }
        const uint8_t* pixel = &src[y * width * 4 + (x / 4) * 4];
        // Alpha is copied as it is in both layouts. At x = 5 of the first row, 35 under alpha 49
        // gives 1715 / 255, rounded down to 6.
        const unsigned expected = !premultiply || x % 4 == 3 ? pixel[x % 4] : pixel[x % 4] * pixel[3] / 255u;
        EXPECT_EQ(got, expected);
      }
    }
  }
}

}  // namespace
