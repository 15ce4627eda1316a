// Copying RGBA rows between buffers of different strides, in the layout
// that each road delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// How delivered pixels lie in memory, 8 bits per channel:
// - Rgba: R, G, B, A, straight alpha (ByteBuffers);
// - PremultipliedRgba: the same with each colour c under alpha a as
//   c * a / 255 rounded down, the formula of libwebp's own premultiplied
//   output, which Android's WebP decoding uses (bitmaps);
// - Bgra: B, G, R, A, straight alpha, which is a 32-bit ARGB word on a
//   little-endian processor (Java's int pixels).
enum class PixelLayout { Rgba, PremultipliedRgba, Bgra };

inline PixelLayout rgbaLayout(bool premultiplied) {
  return premultiplied ? PixelLayout::PremultipliedRgba : PixelLayout::Rgba;
}

// Copies `height` rows of `width` RGBA pixels, straight alpha, from `src` to
// `dst`, laid out as `layout` says, in one pass.
void copyRgbaRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t width,
                  uint32_t height, PixelLayout layout);

// `width` pixels with their first and third bytes swapped (RGBA to BGRA and
// back); `src` may be `dst`.
void swapRedAndBlue(const uint8_t* src, uint8_t* dst, size_t width);

// `width` RGBA pixels premultiplied by alpha, written as straight alpha: each
// colour c under alpha a becomes c * 255 / a rounded to nearest (at most
// 255), and transparent pixels become 0.
void unpremultiplyRow(const uint8_t* src, uint8_t* dst, size_t width);

// A copy in tight rows (`width` * 4 bytes) of `height` rows of `width` RGBA
// pixels premultiplied by alpha, as straight alpha: each colour c under
// alpha a becomes c * 255 / a rounded to nearest (at most 255), and
// transparent pixels become 0. Null when there is no memory for it.
std::unique_ptr<uint8_t[]> unpremultipliedCopy(const uint8_t* src, size_t srcStride, uint32_t width,
                                               uint32_t height);

// The premultiplying copies of one row that this processor can run, the
// plain one first and the one copyRgbaRows uses last, so that tests can
// check each against the plain one.
struct PremultiplyRow {
  const char* name;
  void (*copy)(const uint8_t* src, uint8_t* dst, size_t width);
};
std::vector<PremultiplyRow> premultiplyRowVariants();
