/*
 * Computes reference values straight from the geometry of scaling, with integers for pixel edges
 * and doubles for colour. Source and target edges are put in a common unit in which both are whole
 * numbers, so overlaps are exact. idealDownscale turns them into weights for the picture that
 * psnrAgainst measures against, and firstChangeNoFrameReached uses them to tell whether a frame
 * reaches a pixel.
 */
#include "ScaledIdeal.h"

#include <algorithm>
#include <cmath>

namespace {

// Overlap, in units of 1/target source pixels, of source pixels [begin, end)
// with target pixel t.
uint64_t overlap(uint64_t begin, uint64_t end, uint64_t t, uint64_t source, uint64_t target) {
  // From 3 source pixels to 2, source pixel 1 spans [2, 4) and target pixel 0 spans [0, 3), so
  // they share 1 unit of the target's 3.
  const uint64_t from = std::max(begin * target, t * source);
  const uint64_t to = std::min(end * target, (t + 1) * source);
  return to > from ? to - from : 0;
}

}  // namespace

std::vector<double> idealDownscale(const std::vector<uint8_t>& rgba, uint32_t sourceWidth,
                                   uint32_t sourceHeight, uint32_t width, uint32_t height) {
  std::vector<double> out(size_t{width} * height * 4, 0.0);
  // A target pixel is sourceWidth by sourceHeight units large, so dividing by this makes its
  // weights add up to 1.
  const double area = static_cast<double>(sourceWidth) * sourceHeight;
  for (uint32_t y = 0; y < sourceHeight; ++y) {
    // The first target row this source row touches. When scaling down, a source row is no taller
    // than a target row, so it reaches at most the next one too; enlarging would need more than
    // the two rows visited below.
    const uint32_t row = static_cast<uint32_t>(uint64_t{y} * height / sourceHeight);
    for (uint32_t x = 0; x < sourceWidth; ++x) {
      const uint8_t* p = &rgba[(size_t{y} * sourceWidth + x) * 4];
      const double alpha = p[3] / 255.0;
      const double value[4] = {p[0] * alpha, p[1] * alpha, p[2] * alpha, static_cast<double>(p[3])};
      const uint32_t column = static_cast<uint32_t>(uint64_t{x} * width / sourceWidth);
      for (uint32_t r = row; r <= std::min(row + 1, height - 1); ++r) {
        const uint64_t oy = overlap(y, y + 1, r, sourceHeight, height);
        for (uint32_t c = column; c <= std::min(column + 1, width - 1); ++c) {
          const uint64_t ox = overlap(x, x + 1, c, sourceWidth, width);
          const double weight = static_cast<double>(ox * oy) / area;
          if (weight == 0) continue;
          for (int k = 0; k < 4; ++k) out[(size_t{r} * width + c) * 4 + k] += weight * value[k];
        }
      }
    }
  }
  return out;
}

double psnrAgainst(const std::vector<uint8_t>& premultiplied, const std::vector<double>& ideal) {
  double squares = 0;
  for (size_t i = 0; i < ideal.size(); ++i) {
    const double difference = premultiplied[i] - ideal[i];
    squares += difference * difference;
  }
  const double mean = squares / static_cast<double>(ideal.size());
  // Equal input would divide by zero, hence the fixed 99, which also caps near matches; an error
  // of 1 in every byte gives about 48.1 dB.
  return mean == 0 ? 99.0 : std::min(99.0, 10 * std::log10(255.0 * 255.0 / mean));
}

long firstTranslucentWhereOpaque(const std::vector<uint8_t>& rgba, uint32_t sourceWidth,
                                 uint32_t sourceHeight, const std::vector<uint8_t>& premultiplied,
                                 uint32_t width, uint32_t height) {
  // The source pixels that reach target pixel t: [t * source / target,
  // ceil((t + 1) * source / target)).
  auto first = [](uint64_t t, uint64_t source, uint64_t target) { return t * source / target; };
  // Rounded up so that a source pixel split between two targets counts for both: from 3 to 2,
  // target 0 takes pixels 0 and 1, target 1 takes 1 and 2.
  auto end = [](uint64_t t, uint64_t source, uint64_t target) {
    return ((t + 1) * source + target - 1) / target;
  };
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      if (premultiplied[(size_t{row} * width + column) * 4 + 3] == 255) continue;
      bool opaque = true;
      for (uint64_t y = first(row, sourceHeight, height); y < end(row, sourceHeight, height) && opaque; ++y) {
        for (uint64_t x = first(column, sourceWidth, width); x < end(column, sourceWidth, width) && opaque;
             ++x) {
          opaque = rgba[(y * sourceWidth + x) * 4 + 3] == 255;
        }
      }
      if (opaque) return static_cast<long>(size_t{row} * width + column);
    }
  }
  return -1;
}

long firstChangeNoFrameReached(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                               const Frame& drawn, const Frame& previous, uint32_t sourceWidth,
                               uint32_t sourceHeight, uint32_t width, uint32_t height) {
  auto reaches = [&](const Frame& frame, uint32_t column, uint32_t row) {
    return frame.width > 0 && frame.height > 0 &&
           overlap(frame.x, uint64_t{frame.x} + frame.width, column, sourceWidth, width) > 0 &&
           overlap(frame.y, uint64_t{frame.y} + frame.height, row, sourceHeight, height) > 0;
  };
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      // Disposing the previous frame to the background clears its area, so changes there are
      // expected too; under other disposal they are not.
      if (reaches(drawn, column, row) || (previous.disposeToBackground && reaches(previous, column, row)))
        continue;
      const size_t at = (size_t{row} * width + column) * 4;
      if (!std::equal(&before[at], &before[at] + 4, &after[at]))
        return static_cast<long>(size_t{row} * width + column);
    }
  }
  return -1;
}
