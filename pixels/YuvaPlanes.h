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

// `count` pixels of `planes` from (x, y) on as straight RGBA, converted as
// libwebp converts pixels whose chroma it does not upsample.
void yuvaRunToRgba(const YuvaPlanes& planes, uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba);
