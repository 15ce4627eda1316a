#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PremultiplyTable.h"
#include "compose/AreaSums.h"

namespace {

// Every variant this processor runs adds exactly weight times each
// premultiplied term onto sums that already hold values, for every colour
// under every alpha, on rows whose transparent groups it may skip, at
// widths that leave every kind of tail, and with the smallest and largest
// weights, and nothing past the row is touched.
TEST(AreaSumsTest, EveryVariantAddsThePremultipliedTermsWeighted) {
  const std::vector<uint8_t> table = everyColourUnderEveryAlpha();
  std::vector<uint8_t> holes = table;
  for (size_t i = 0; i < holes.size(); i += 4) {
    if ((i / 4 / 4) % 3 != 1) holes[i + 3] = 0;
  }
  for (const PremultipliedRowSums& variant : premultipliedRowSumsVariants()) {
    for (const std::vector<uint8_t>* input : {&table, static_cast<const std::vector<uint8_t>*>(&holes)}) {
      for (uint32_t width : {256u, 255u, 17u, 9u, 8u, 7u, 5u, 4u, 3u, 1u}) {
        for (uint16_t weight : {uint16_t{1}, uint16_t{3}, uint16_t{256}, uint16_t{65535}}) {
          SCOPED_TRACE(std::string(variant.name) + ", width " + std::to_string(width) + ", weight " +
                       std::to_string(weight));
          for (size_t row = 0; row < 256; row += 15) {
            const size_t first = row * 256 * 4;
            std::vector<uint32_t> sums(width * 4 + 4);
            for (size_t i = 0; i < sums.size(); ++i) sums[i] = static_cast<uint32_t>(i);
            variant.add(input->data() + first, width, weight, sums.data());
            for (size_t i = 0; i < sums.size(); ++i) {
              const uint32_t added = i < width * 4 ? weight * premultipliedSumTerm(*input, first + i) : 0;
              ASSERT_EQ(sums[i], i + added) << "row " << row << ", value " << i;
            }
          }
        }
      }
    }
  }
}

// The same for rows of planes: chroma shared by pixel pairs, alpha that
// changes along the row, runs of transparent pixels, taken as opaque, and
// rows of odd widths whose last chroma value serves one pixel.
TEST(AreaSumsTest, EveryVariantAddsThePremultipliedPlaneTermsWeighted) {
  const std::vector<uint8_t> table = everyColourUnderEveryAlpha();
  for (const PremultipliedRowSums& variant : premultipliedRowSumsVariants()) {
    for (const bool holes : {false, true}) {
      for (const bool opaque : {false, true}) {
        for (uint32_t width : {256u, 255u, 33u, 17u, 16u, 15u, 3u, 1u}) {
          for (uint16_t weight : {uint16_t{1}, uint16_t{3}, uint16_t{65535}}) {
            SCOPED_TRACE(std::string(variant.name) + (holes ? ", holes" : "") + (opaque ? ", opaque" : "") +
                         ", width " + std::to_string(width) + ", weight " + std::to_string(weight));
            for (size_t row = 0; row < 256; row += 15) {
              PlaneRow planes = planeRowOf(table, row);
              for (size_t p = 0; holes && p < planes.alpha.size(); ++p) {
                if ((p / 16) % 3 != 1) planes.alpha[p] = 0;
              }
              std::vector<uint32_t> sums(width * 4 + 4);
              for (size_t i = 0; i < sums.size(); ++i) sums[i] = static_cast<uint32_t>(i);
              variant.addYuva(planes.y.data(), planes.u.data(), planes.v.data(),
                              opaque ? nullptr : planes.alpha.data(), width, weight, sums.data());
              for (size_t i = 0; i < sums.size(); ++i) {
                const uint32_t added =
                    i < width * 4 ? weight * premultipliedYuvaSumTerm(planes, opaque, i) : 0;
                ASSERT_EQ(sums[i], i + added) << "row " << row << ", value " << i;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
