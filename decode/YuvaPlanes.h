// A lossy picture as libwebp decodes it before any colour conversion: luma
// and alpha per pixel, chroma per two by two pixels. Averaging these and
// converting only the averages spares converting (and upsampling the chroma
// of) every full-size pixel.
#pragma once

#include <cstddef>
#include <cstdint>

struct YuvaPlanes {
  uint32_t width = 0;
  uint32_t height = 0;
  // Tight rows: luma and alpha `width` apart, chroma `chromaWidth()` apart.
  // Null alpha means opaque.
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  uint8_t* alpha = nullptr;

  uint32_t chromaWidth() const { return (width + 1) / 2; }
  uint32_t chromaHeight() const { return (height + 1) / 2; }

  // The bytes of the planes of a width x height picture, with or without
  // alpha.
  static size_t bytesFor(uint32_t width, uint32_t height, bool withAlpha);
  // The planes laid out from `bytes`, which holds bytesFor(...) bytes.
  static YuvaPlanes over(uint8_t* bytes, uint32_t width, uint32_t height, bool withAlpha);
};

// Whether the bitstream at `bytes` (an optional alpha chunk and an image
// chunk) is lossy, which is what decodes into planes without a conversion.
bool isLossyBitstream(const uint8_t* bytes, size_t size);

// Decodes the lossy bitstream at `bytes` into `planes`, of its own size,
// with libwebp's default options. False when libwebp cannot decode it.
bool decodeYuvaInto(const uint8_t* bytes, size_t size, const YuvaPlanes& planes);

// `count` pixels of `planes` from (x, y) on as straight RGBA, converted as
// libwebp converts pixels whose chroma it does not upsample.
void yuvaRunToRgba(const YuvaPlanes& planes, uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba);

// Turns `pixels` averaged premultiplied (y, u, v, alpha) values, each on the
// scale of 0 to 255 as the alpha is, into premultiplied (r, g, b, alpha):
// libwebp's conversion with its rounding down taken on average, and each
// colour held between 0 and the alpha, as a premultiplied colour is.
void premultipliedYuvToRgb(float* values, size_t pixels);
