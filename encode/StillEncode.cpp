#include "encode/StillEncode.h"

#include "encode/RgbaPicture.h"
#include "encode/SizeTarget.h"

namespace {

EncodeResult encodeAt(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                      const EncodeSettings& settings, float quality) {
  WebPConfig config;
  if (!configFor(settings, quality, config)) {
    return EncodeResult::failure(EncodeError::fromWebP(VP8_ENC_ERROR_INVALID_CONFIGURATION));
  }
  RgbaPicture holder;
  WebPPicture& picture = holder.picture;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded =
      holder.import(rgba, width, height, stride, config.lossless != 0) && WebPEncode(&config, &picture);
  EncodeResult result = encoded ? EncodeResult{std::vector<uint8_t>(writer.mem, writer.mem + writer.size), {}}
                                : EncodeResult::failure(EncodeError::fromWebP(picture.error_code));
  WebPMemoryWriterClear(&writer);
  return result;
}

}  // namespace

EncodeResult encodeStill(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                         const EncodeSettings& settings) {
  return encodeWithinTarget(
      settings, [&](float quality) { return encodeAt(rgba, width, height, stride, settings, quality); });
}
