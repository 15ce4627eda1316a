// A libwebp picture holding a copy of RGBA rows, freed with libwebp's own
// function on every path.
#pragma once

#include <webp/encode.h>

#include <cstddef>
#include <cstdint>

#include "encode/AlignedRgbaRows.h"

struct RgbaPicture {
  WebPPicture picture;

  RgbaPicture() { WebPPictureInit(&picture); }
  RgbaPicture(const RgbaPicture&) = delete;
  RgbaPicture& operator=(const RgbaPicture&) = delete;
  ~RgbaPicture() { WebPPictureFree(&picture); }

  // Copies `height` rows of `width` straight-alpha RGBA pixels, as ARGB when
  // `useArgb` (what lossless and the animation encoder work on), else as
  // YUV. False with picture.error_code set when there is no memory.
  bool import(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride, bool useArgb) {
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.use_argb = useArgb ? 1 : 0;
    const AlignedRgbaRows aligned(rgba, width, height, stride);
    if (!aligned.ok()) {
      picture.error_code = VP8_ENC_ERROR_OUT_OF_MEMORY;
      return false;
    }
    return WebPPictureImportRGBA(&picture, aligned.rows(), static_cast<int>(aligned.stride())) != 0;
  }
};
