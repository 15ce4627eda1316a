/*
 * Lays out the planes of one picture in a single block, in the order y, u, v, alpha, and converts
 * runs of their pixels to RGBA. The sizing and the layout must agree, and both round odd sides up
 * to whole chroma samples. A 3 x 3 picture with alpha takes 9 + 4 + 4 + 9 = 26 bytes.
 */
#include "pixels/YuvaPlanes.h"

#include <algorithm>

size_t YuvaPlanes::bytesFor(uint32_t width, uint32_t height, bool withAlpha) {
  const YuvaPlanes shape{width, height};
  const size_t perPixel = size_t{width} * height * (withAlpha ? 2 : 1);
  return perPixel + 2 * size_t{shape.chromaWidth()} * shape.chromaHeight();
}

YuvaPlanes YuvaPlanes::over(uint8_t* bytes, uint32_t width, uint32_t height, bool withAlpha) {
  YuvaPlanes planes{width, height};
  const size_t lumaBytes = size_t{width} * height;
  const size_t chromaBytes = size_t{planes.chromaWidth()} * planes.chromaHeight();
  planes.y = bytes;
  planes.u = planes.y + lumaBytes;
  planes.v = planes.u + chromaBytes;
  planes.alpha = withAlpha ? planes.v + chromaBytes : nullptr;
  return planes;
}

namespace {

// libwebp's fixed-point conversion: 14-bit products, 6 bits of fraction.
int multiplyHigh(int value, int coefficient) { return (value * coefficient) >> 8; }
uint8_t clip8(int value) {
  // Values from 0 to 16383 have no bit outside the mask and drop their 6 fraction bits; 16384 and
  // up give 255, negatives 0.
  constexpr int kMask = (256 << 6) - 1;
  return (value & ~kMask) == 0 ? static_cast<uint8_t>(value >> 6) : value < 0 ? 0 : 255;
}

}  // namespace

void yuvaRunToRgba(const YuvaPlanes& planes, uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) {
  const uint8_t* luma = planes.y + size_t{y} * planes.width;
  const uint8_t* alpha = planes.alpha == nullptr ? nullptr : planes.alpha + size_t{y} * planes.width;
  const size_t chromaRow = size_t{y / 2} * planes.chromaWidth();
  for (uint32_t i = x; i < x + count; ++i, rgba += 4) {
    const int scaledLuma = multiplyHigh(luma[i], 19077);
    // `i` is a column of the picture, not of the run, so a run from x = 3 takes chroma sample 1
    // once, then sample 2 for columns 4 and 5.
    const int u = planes.u[chromaRow + i / 2];
    const int v = planes.v[chromaRow + i / 2];
    rgba[0] = clip8(scaledLuma + multiplyHigh(v, 26149) - 14234);
    rgba[1] = clip8(scaledLuma - multiplyHigh(u, 6419) - multiplyHigh(v, 13320) + 8708);
    rgba[2] = clip8(scaledLuma + multiplyHigh(u, 33050) - 17685);
    rgba[3] = alpha == nullptr ? 255 : alpha[i];
  }
}
