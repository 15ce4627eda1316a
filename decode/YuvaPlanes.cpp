/*
 * Sizes, lays out and fills separate luma, chroma and alpha planes in one block of the caller's,
 * then turns them into RGB. bytesFor, over and decodeYuvaInto work out the plane sizes separately
 * and must agree on them. Decoded planes become pixels either directly, in yuvaRunToRgba's integer
 * arithmetic, or through premultipliedYuvToRgb in floating point once the caller has averaged
 * them.
 */
#include "YuvaPlanes.h"

#include <webp/decode.h>

#include <algorithm>

size_t YuvaPlanes::bytesFor(uint32_t width, uint32_t height, bool withAlpha) {
  const YuvaPlanes shape{width, height};
  // Widened to size_t first, so the product is not formed in 32 bits. A 5 x 3 picture with alpha
  // takes 30 bytes here and two chroma planes of 3 x 2 below, 42 in all.
  const size_t perPixel = size_t{width} * height * (withAlpha ? 2 : 1);
  return perPixel + 2 * size_t{shape.chromaWidth()} * shape.chromaHeight();
}

YuvaPlanes YuvaPlanes::over(uint8_t* bytes, uint32_t width, uint32_t height, bool withAlpha) {
  YuvaPlanes planes{width, height};
  const size_t lumaBytes = size_t{width} * height;
  const size_t chromaBytes = size_t{planes.chromaWidth()} * planes.chromaHeight();
  // For 5 x 3 the planes start at bytes 0, 15, 21 and 27. Alpha comes last, so leaving it out
  // moves no other plane.
  planes.y = bytes;
  planes.u = planes.y + lumaBytes;
  planes.v = planes.u + chromaBytes;
  planes.alpha = withAlpha ? planes.v + chromaBytes : nullptr;
  return planes;
}

bool isLossyBitstream(const uint8_t* bytes, size_t size) {
  WebPBitstreamFeatures features;
  // Format 1 is lossy; lossless (2), undefined or mixed (0) and unreadable headers all answer
  // false.
  return WebPGetFeatures(bytes, size, &features) == VP8_STATUS_OK && features.format == 1;
}

bool decodeYuvaInto(const uint8_t* bytes, size_t size, const YuvaPlanes& planes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  const size_t lumaBytes = size_t{planes.width} * planes.height;
  const size_t chromaBytes = size_t{planes.chromaWidth()} * planes.chromaHeight();
  config.output.colorspace = planes.alpha == nullptr ? MODE_YUV : MODE_YUVA;
  // libwebp writes straight into the caller's planes, and WebPFreeDecBuffer below then leaves that
  // memory to its owner.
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

namespace {

// libwebp's fixed-point conversion: 14-bit products, 6 bits of fraction.
int multiplyHigh(int value, int coefficient) { return (value * coefficient) >> 8; }
// Negative values and those from 16384 up both have bits outside the mask, so one test settles the
// common case: 16383 gives 255 by the shift, 16384 gives 255 by the limit, and -1 gives 0.
uint8_t clip8(int value) {
  constexpr int kMask = (256 << 6) - 1;
  return (value & ~kMask) == 0 ? static_cast<uint8_t>(value >> 6) : value < 0 ? 0 : 255;
}

}  // namespace

void yuvaRunToRgba(const YuvaPlanes& planes, uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) {
  const uint8_t* luma = planes.y + size_t{y} * planes.width;
  const uint8_t* alpha = planes.alpha == nullptr ? nullptr : planes.alpha + size_t{y} * planes.width;
  const size_t chromaRow = size_t{y / 2} * planes.chromaWidth();
  // i counts columns of the picture, not of the run, so a run starting at an odd x still finds its
  // chroma: column 3 uses chroma column 1. x + count must not pass the width.
  for (uint32_t i = x; i < x + count; ++i, rgba += 4) {
    const int scaledLuma = multiplyHigh(luma[i], 19077);
    const int u = planes.u[chromaRow + i / 2];
    const int v = planes.v[chromaRow + i / 2];
    // With luma 235 and chroma 128 this is 17512 + 13074 - 14234 = 16352, which clip8 turns into
    // 255.
    rgba[0] = clip8(scaledLuma + multiplyHigh(v, 26149) - 14234);
    rgba[1] = clip8(scaledLuma - multiplyHigh(u, 6419) - multiplyHigh(v, 13320) + 8708);
    rgba[2] = clip8(scaledLuma + multiplyHigh(u, 33050) - 17685);
    rgba[3] = alpha == nullptr ? 255 : alpha[i];
  }
}

void premultipliedYuvToRgb(float* values, size_t pixels) {
  // libwebp: colour = (y * 19077 >> 8 + chroma * c >> 8 + offset) >> 6, each
  // shift rounding down. Over many pixels the two inner shifts lose half a
  // step each and the outer one 31.5 of its 64ths, which the offsets take.
  constexpr float kScale = 1.0f / 16384.0f;
  constexpr float kLuma = 19077.0f * kScale;
  for (float* p = values; p < values + pixels * 4; p += 4) {
    const float y = p[0];
    const float u = p[1];
    const float v = p[2];
    const float alpha = p[3];
    // The offset is scaled by alpha because y, u and v already are. Red and blue add two
    // rounded-down products, so they lose 1 in all; green subtracts two of its three, which raises
    // it by a net 0.5.
    const float red =
        kLuma * y + 26149.0f * kScale * v - (14234.0f + 1.0f + 31.5f) / 64.0f * (alpha / 255.0f);
    const float green = kLuma * y - 6419.0f * kScale * u - 13320.0f * kScale * v +
                        (8708.0f + 0.5f - 31.5f) / 64.0f * (alpha / 255.0f);
    const float blue =
        kLuma * y + 33050.0f * kScale * u - (17685.0f + 1.0f + 31.5f) / 64.0f * (alpha / 255.0f);
    // Alpha must be 0 or more, as std::clamp needs ordered bounds; at alpha 0 each colour becomes
    // 0.
    p[0] = std::clamp(red, 0.0f, alpha);
    p[1] = std::clamp(green, 0.0f, alpha);
    p[2] = std::clamp(blue, 0.0f, alpha);
  }
}
