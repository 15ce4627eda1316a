/*
 * Runs libwebp's one-shot decoder with the caller's rows as its output buffer, so no picture is
 * copied afterwards, and optionally crops and scales on the way.
 */
#include "RgbaDecode.h"

#include <webp/decode.h>

bool decodeRgbaInto(const uint8_t* bytes, size_t size, uint8_t* rows, size_t stride, size_t extent,
                    PixelLayout layout, const TargetSize* target) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (target != nullptr) {
    // libwebp crops before it scales, so the region is in source pixels and the scaled size
    // applies to the region alone.
    config.options.use_cropping = 1;
    config.options.crop_left = static_cast<int>(target->regionX);
    config.options.crop_top = static_cast<int>(target->regionY);
    config.options.crop_width = static_cast<int>(target->regionWidth);
    config.options.crop_height = static_cast<int>(target->regionHeight);
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(target->width);
    config.options.scaled_height = static_cast<int>(target->height);
  }
  config.output.colorspace = layout == PixelLayout::Bgra                ? MODE_BGRA
                             : layout == PixelLayout::PremultipliedRgba ? MODE_rgbA
                                                                        : MODE_RGBA;
  // With external memory libwebp writes into `rows` and does not own them, so WebPFreeDecBuffer
  // below leaves them alone.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rows;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = extent;
  const bool decoded = WebPDecode(bytes, size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}
