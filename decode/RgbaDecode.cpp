#include "RgbaDecode.h"

#include <webp/decode.h>

bool decodeRgbaInto(const uint8_t* bytes, size_t size, uint8_t* rows, size_t stride, size_t extent,
                    bool premultiply) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  config.output.colorspace = premultiply ? MODE_rgbA : MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rows;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = extent;
  const bool decoded = WebPDecode(bytes, size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}
