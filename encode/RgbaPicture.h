// A libwebp picture holding a copy of RGBA rows, freed with libwebp's own
// function on every path.
#pragma once

#include <webp/encode.h>

#include <cstddef>
#include <cstdint>

struct RgbaPicture {
  WebPPicture picture;

  RgbaPicture() { WebPPictureInit(&picture); }
  RgbaPicture(const RgbaPicture&) = delete;
  RgbaPicture& operator=(const RgbaPicture&) = delete;
  ~RgbaPicture() { WebPPictureFree(&picture); }

  // Copies `height` rows of `width` straight-alpha RGBA pixels, as ARGB when
  // `useArgb` (what lossless and the animation encoder work on), else as
  // YUV. False with picture.error_code set when libwebp has no memory.
  bool import(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride, bool useArgb) {
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.use_argb = useArgb ? 1 : 0;
    return WebPPictureImportRGBA(&picture, rgba, static_cast<int>(stride)) != 0;
  }
};
