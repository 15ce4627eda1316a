#include "PixelRows.h"

#include <cstring>

namespace {

// floor(v / 255) for v = c * a, exact for every 8-bit c and a, in 16-bit
// steps that compilers turn into vector code.
inline uint8_t premultiplied(uint32_t channel, uint32_t alpha) {
  const uint32_t v = channel * alpha;
  return static_cast<uint8_t>((v + 1 + (v >> 8)) >> 8);
}

void premultiplyRow(const uint8_t* src, uint8_t* dst, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
    const uint32_t alpha = src[3];
    dst[0] = premultiplied(src[0], alpha);
    dst[1] = premultiplied(src[1], alpha);
    dst[2] = premultiplied(src[2], alpha);
    dst[3] = static_cast<uint8_t>(alpha);
  }
}

}  // namespace

void copyRgbaRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t width,
                  uint32_t height, bool premultiply) {
  const size_t rowBytes = size_t{width} * 4;
  for (uint32_t y = 0; y < height; ++y, src += srcStride, dst += dstStride) {
    if (premultiply) {
      premultiplyRow(src, dst, width);
    } else {
      std::memcpy(dst, src, rowBytes);
    }
  }
}
