#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixels/AlphaChanges.h"

namespace {

// Every variant gives each column's least and greatest alpha as the plain
// loop does, in planes and in RGBA rows, at widths that leave every kind of
// tail, over one row and several, where alpha is uniform and where it is
// not; and finds the changes over them where the plain loop does.
TEST(AlphaChangesTest, EveryVariantFindsEachColumnsRangeAsThePlainLoop) {
  std::mt19937 random(11);
  const std::vector<AlphaRange> variants = alphaRangeVariants();
  for (const size_t step : {size_t{1}, size_t{4}}) {
    for (size_t count = 1; count <= 70; count += count < 20 ? 1 : 7) {
      for (const uint32_t rows : {1u, 2u, 5u}) {
        for (int changes = 0; changes < 6; changes += 2) {
          std::vector<uint8_t> values(count * step * rows, 0x55);
          for (size_t i = step - 1; i < values.size(); i += step) values[i] = 255;
          for (int change = 0; change < changes; ++change) {
            values[(random() % (count * rows)) * step + step - 1] = static_cast<uint8_t>(random());
          }
          SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(count) + " columns, " +
                       std::to_string(rows) + " rows, " + std::to_string(changes) + " changes");
          std::vector<uint8_t> low(count);
          std::vector<uint8_t> high(count);
          variants[0].ofRows(values.data() + step - 1, step, count * step, rows, count, low.data(),
                             high.data());
          for (const AlphaRange& variant : variants) {
            std::vector<uint8_t> variantLow(count + 1, 7);
            std::vector<uint8_t> variantHigh(count + 1, 7);
            variant.ofRows(values.data() + step - 1, step, count * step, rows, count, variantLow.data(),
                           variantHigh.data());
            EXPECT_EQ(std::vector<uint8_t>(variantLow.begin(), variantLow.end() - 1), low) << variant.name;
            EXPECT_EQ(std::vector<uint8_t>(variantHigh.begin(), variantHigh.end() - 1), high) << variant.name;
            EXPECT_EQ(variantLow.back(), 7) << variant.name << " wrote past the columns";
            for (size_t from = 0; from < count; from += 3) {
              EXPECT_EQ(variant.nextChange(low.data(), high.data(), from, count),
                        variants[0].nextChange(low.data(), high.data(), from, count))
                  << variant.name << " from " << from;
            }
          }
        }
      }
    }
  }
}

}  // namespace
