// The pixel code (premultiplying, swapping red and blue, area sums) as an
// arm64 Android device runs it, in NEON: built with the arm64 cross compiler
// and run under qemu by check_arm64.sh. Every colour under every alpha, rows
// of widths that leave every kind of tail, rows of planes likewise.
#include <cstdio>
#include <vector>

#include "PremultiplyTable.h"
#include "compose/AreaSums.h"
#include "pixels/AlphaChanges.h"
#include "pixels/PixelRows.h"

namespace {

const int kWidths[] = {256, 255, 33, 32, 31, 17, 16, 15, 9, 8, 7, 1};

// Counts wrong bytes over the whole output, including the columns right of `width`, which must
// keep their 0xEE fill. The stride stays 256 pixels at every width, so byte i of the output always
// belongs to byte i of the table.
int wrongPremultipliedBytes(const std::vector<uint8_t>& straight) {
  int wrong = 0;
  for (int width : kWidths) {
    std::vector<uint8_t> out(straight.size(), 0xEE);
    copyRgbaRows(straight.data(), 256 * 4, out.data(), 256 * 4, static_cast<uint32_t>(width), 256,
                 PixelLayout::PremultipliedRgba);
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t x = (i / 4) % 256;
      const unsigned expected = x >= static_cast<size_t>(width) ? 0xEE : premultipliedByte(straight, i);
      if (out[i] != expected) ++wrong;
    }
  }
  return wrong;
}

int wrongSwappedBytes(const std::vector<uint8_t>& straight) {
  int wrong = 0;
  for (int width : kWidths) {
    std::vector<uint8_t> out(straight.size(), 0xEE);
    copyRgbaRows(straight.data(), 256 * 4, out.data(), 256 * 4, static_cast<uint32_t>(width), 256,
                 PixelLayout::Bgra);
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t x = (i / 4) % 256;
      // Bytes 0 and 2 of each pixel trade places while green and alpha stay: output byte 4 must
      // equal source byte 6, and byte 6 source byte 4.
      const size_t from = i % 4 == 0 ? i + 2 : i % 4 == 2 ? i - 2 : i;
      const unsigned expected = x >= static_cast<size_t>(width) ? 0xEE : straight[from];
      if (out[i] != expected) ++wrong;
    }
  }
  return wrong;
}

int wrongAreaSums(const std::vector<uint8_t>& straight) {
  int wrong = 0;
  for (int width : kWidths) {
    // The largest weight nearly fills a sum: 65535 * 255 * 255 + 7 = 4261413382, which still fits
    // in 32 bits.
    for (uint16_t weight : {uint16_t{1}, uint16_t{3}, uint16_t{65535}}) {
      for (size_t row = 0; row < 256; ++row) {
        const size_t first = row * 256 * 4;
        // Starting at 7 shows that the call adds to the sums and doesn't overwrite them. The four
        // sums past the row must still be 7 afterwards, which catches a tail that runs one pixel
        // too far.
        std::vector<uint32_t> sums(static_cast<size_t>(width) * 4 + 4, 7);
        addPremultipliedRowSums(straight.data() + first, static_cast<size_t>(width), weight, sums.data());
        for (size_t i = 0; i < sums.size(); ++i) {
          const uint32_t added =
              i < static_cast<size_t>(width) * 4 ? weight * premultipliedSumTerm(straight, first + i) : 0;
          if (sums[i] != 7 + added) ++wrong;
        }
      }
    }
  }
  return wrong;
}

int wrongPlaneSums(const std::vector<uint8_t>& straight) {
  int wrong = 0;
  for (int width : kWidths) {
    for (const bool opaque : {false, true}) {
      for (uint16_t weight : {uint16_t{1}, uint16_t{3}, uint16_t{65535}}) {
        for (size_t row = 0; row < 256; ++row) {
          // The planes are always 256 pixels long, with 128 chroma samples, and only `width` of
          // them are summed. At an odd width the last pixel uses a chroma sample alone: at 255,
          // pixel 254 reads sample 127.
          const PlaneRow planes = planeRowOf(straight, row);
          std::vector<uint32_t> sums(static_cast<size_t>(width) * 4 + 4, 7);
          addPremultipliedYuvaRowSums(planes.y.data(), planes.u.data(), planes.v.data(),
                                      opaque ? nullptr : planes.alpha.data(), static_cast<size_t>(width),
                                      weight, sums.data());
          for (size_t i = 0; i < sums.size(); ++i) {
            const uint32_t added =
                i < static_cast<size_t>(width) * 4 ? weight * premultipliedYuvaSumTerm(planes, opaque, i) : 0;
            if (sums[i] != 7 + added) ++wrong;
          }
        }
      }
    }
  }
  return wrong;
}

// Every column's alpha range over rows of RGBA pixels and of a plane, and
// where it changes, as the plain loop finds them.
int wrongAlphaRanges(const std::vector<uint8_t>& straight) {
  int wrong = 0;
  const std::vector<AlphaRange> variants = alphaRangeVariants();
  // The first variant serves as the reference and the last is held against it, so this check needs
  // no expected values of its own.
  const AlphaRange& plain = variants.front();
  const AlphaRange& neon = variants.back();
  std::vector<uint8_t> plane(straight.size() / 4);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = straight[i * 4 + 3];
  for (int width : kWidths) {
    for (const size_t step : {size_t{1}, size_t{4}}) {
      // Interleaved pixels start at byte 3, the first alpha, and step by 4; the plane steps by 1.
      // Both views hold the same alphas, so `row` means the same table row in either.
      const uint8_t* alpha = step == 1 ? plane.data() : straight.data() + 3;
      const size_t rowStride = 256 * step;
      for (uint32_t rows : {1u, 3u}) {
        // Starts run 0, 17, 34 and so on; with three rows the last is 238, since 255 + 3 would
        // pass the table's end.
        for (size_t row = 0; row + rows <= 256; row += 17) {
          const auto count = static_cast<size_t>(width);
          std::vector<uint8_t> low(count), high(count), neonLow(count), neonHigh(count);
          plain.ofRows(alpha + row * rowStride, step, rowStride, rows, count, low.data(), high.data());
          neon.ofRows(alpha + row * rowStride, step, rowStride, rows, count, neonLow.data(), neonHigh.data());
          // A mismatch counts once for the whole pair of ranges, however many columns differ.
          if (low != neonLow || high != neonHigh) ++wrong;
          // Steps of 5 start the search at varying offsets, so it also begins in the middle of a
          // vector and close to the end. Both variants search the plain ranges, so a wrong range
          // isn't counted again here.
          for (size_t from = 0; from < count; from += 5) {
            if (plain.nextChange(low.data(), high.data(), from, count) !=
                neon.nextChange(low.data(), high.data(), from, count)) {
              ++wrong;
            }
          }
        }
      }
    }
  }
  return wrong;
}

}  // namespace

int main() {
#if !defined(__ARM_NEON)
  // Without NEON the run must fail, or a pass would say nothing about the NEON code.
  std::puts("not built for NEON");
  return 1;
#endif
  const std::vector<uint8_t> straight = everyColourUnderEveryAlpha();
  const int wrong = wrongPremultipliedBytes(straight) + wrongSwappedBytes(straight) +
                    wrongAreaSums(straight) + wrongPlaneSums(straight) + wrongAlphaRanges(straight);
  std::printf("NEON pixel code: %d wrong values\n", wrong);
  // The count itself can't be the exit status, which keeps only its low 8 bits: 256 wrong values
  // would read as 0, a success.
  return wrong == 0 ? 0 : 1;
}
