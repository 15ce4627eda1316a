#include "StillEncode.h"

#include "SizeTarget.h"

namespace {

struct PictureHolder {
  WebPPicture picture;
  PictureHolder() { WebPPictureInit(&picture); }
  PictureHolder(const PictureHolder&) = delete;
  PictureHolder& operator=(const PictureHolder&) = delete;
  ~PictureHolder() { WebPPictureFree(&picture); }
};

EncodeResult encodeAt(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                      const EncodeSettings& settings, float quality) {
  WebPConfig config;
  if (!configFor(settings, quality, config)) return EncodeResult::failure("settings libwebp refuses");
  PictureHolder holder;
  WebPPicture& picture = holder.picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.use_argb = config.lossless;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded =
      WebPPictureImportRGBA(&picture, rgba, static_cast<int>(stride)) && WebPEncode(&config, &picture);
  EncodeResult result = encoded ? EncodeResult{std::vector<uint8_t>(writer.mem, writer.mem + writer.size), ""}
                                : EncodeResult::failure(encodeErrorText(picture.error_code));
  WebPMemoryWriterClear(&writer);
  return result;
}

}  // namespace

EncodeResult encodeStill(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                         const EncodeSettings& settings) {
  return encodeWithinTarget(
      settings, [&](float quality) { return encodeAt(rgba, width, height, stride, settings, quality); });
}
