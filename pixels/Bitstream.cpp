/*
 * Runs libwebp's one-call decoder with its output pointed at the caller's memory, so pixels need
 * no copy afterwards. Both decoding functions set up a fresh config, describe the destination by
 * pointer, stride and size, decode, and release what libwebp itself holds. The lossless test reads
 * only the header and decodes no pixels.
 */
#include "pixels/Bitstream.h"

#include <webp/decode.h>

bool isLosslessBitstream(const uint8_t* bytes, size_t size) {
  WebPBitstreamFeatures features;
  constexpr int kLossless = 2;
  // The features are looked at only once the header has parsed, so unreadable bytes answer false.
  return WebPGetFeatures(bytes, size, &features) == VP8_STATUS_OK && features.format == kLossless;
}

bool decodeRgbaInto(const uint8_t* bytes, size_t size, uint8_t* rows, size_t stride, size_t extent,
                    PixelLayout layout, const TargetSize* target) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (target != nullptr) {
    // libwebp crops before it scales, so the region is in source pixels: a 200 by 100 region with
    // a 50 by 25 target is cut out, then shrunk by four.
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
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rows;
  config.output.u.RGBA.stride = static_cast<int>(stride);
  // libwebp checks the stride and this size against the output's dimensions and fails rather than
  // write past them.
  config.output.u.RGBA.size = extent;
  const bool decoded = WebPDecode(bytes, size, &config) == VP8_STATUS_OK;
  // Frees only memory libwebp allocated; external rows stay the caller's.
  WebPFreeDecBuffer(&config.output);
  return decoded;
}

bool decodeYuvaInto(const uint8_t* bytes, size_t size, const YuvaPlanes& planes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  // Widened before multiplying, so the product is formed in size_t. The planes are packed without
  // padding: stride equals width.
  const size_t lumaBytes = size_t{planes.width} * planes.height;
  const size_t chromaBytes = size_t{planes.chromaWidth()} * planes.chromaHeight();
  // A null alpha plane selects the mode without alpha, and its stride and size below become 0 to
  // match.
  config.output.colorspace = planes.alpha == nullptr ? MODE_YUV : MODE_YUVA;
  config.output.is_external_memory = 1;
  WebPYUVABuffer& buffer = config.output.u.YUVA;
  buffer.y = planes.y;
  buffer.y_stride = static_cast<int>(planes.width);
  buffer.y_size = lumaBytes;
  buffer.u = planes.u;
  buffer.v = planes.v;
  buffer.u_stride = buffer.v_stride = static_cast<int>(planes.chromaWidth());
  buffer.u_size = buffer.v_size = chromaBytes;
  buffer.a = planes.alpha;
  buffer.a_stride = planes.alpha == nullptr ? 0 : static_cast<int>(planes.width);
  buffer.a_size = planes.alpha == nullptr ? 0 : lumaBytes;
  const bool decoded = WebPDecode(bytes, size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}
