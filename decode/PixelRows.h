// Copying RGBA rows between buffers of different strides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Copies `height` rows of `width` RGBA pixels, straight alpha, from `src` to
// `dst`. With `premultiply` each colour channel c becomes c * a / 255
// rounded down, the formula of libwebp's own premultiplied output (which
// Android's WebP decoding uses), in the same pass.
void copyRgbaRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t width,
                  uint32_t height, bool premultiply);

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
