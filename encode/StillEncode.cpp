/*
 * Encodes one picture by importing its RGBA rows into a libwebp picture, cropping and resizing
 * that, and collecting the output in memory. The resize is checked against the pixel budget first;
 * then the size search calls encodeAt once for each quality it tries. Metadata is handed over
 * last, after its bytes were already counted against the target.
 */
#include "encode/StillEncode.h"

#include <cstddef>
#include <string>

#include "encode/RgbaPicture.h"
#include "encode/SizeTarget.h"

namespace {

// The view of `picture` that the settings keep, brought to their size, as
// cwebp crops and resizes: a picture whose colours under transparent
// pixels must be kept is scaled as an opaque copy for its colours, and its
// alpha scaled on its own.
EncodeError cropAndResize(WebPPicture& picture, const EncodeSettings& settings, bool exact) {
  if (settings.crops()) {
    // The sums are taken in 64 bits so that they cannot wrap: 4294967295 + 2 stays above any
    // picture's width, where 32 bits would give 1 and pass.
    const bool inside =
        uint64_t{settings.cropX} + settings.cropWidth <= static_cast<uint32_t>(picture.width) &&
        uint64_t{settings.cropY} + settings.cropHeight <= static_cast<uint32_t>(picture.height);
    if (!inside) {
      return EncodeError::settingsRefused("the crop does not lie within the picture of " +
                                          std::to_string(picture.width) + " x " +
                                          std::to_string(picture.height));
    }
    // Source and destination are the same picture: the view moves its pixel pointer and size
    // without copying, and the picture still owns the whole buffer. The stride stays that of the
    // uncropped rows.
    if (!WebPPictureView(&picture, static_cast<int>(settings.cropX), static_cast<int>(settings.cropY),
                         static_cast<int>(settings.cropWidth), static_cast<int>(settings.cropHeight),
                         &picture)) {
      return EncodeError::outOfMemory();
    }
  }
  if (!settings.resizes()) return {};
  const auto width = static_cast<int>(settings.resizeWidth);
  const auto height = static_cast<int>(settings.resizeHeight);
  RgbaPicture opaque;
  // Rescaling weighs colours by their alpha, which would lose those under transparent pixels. With
  // alpha forced to 255 the copy's colours are scaled unweighted. The copy must be taken before
  // the picture itself is rescaled.
  if (exact) {
    if (!WebPPictureCopy(&picture, &opaque.picture)) return EncodeError::outOfMemory();
    for (int y = 0; y < opaque.picture.height; ++y) {
      uint32_t* row = opaque.picture.argb + static_cast<ptrdiff_t>(y) * opaque.picture.argb_stride;
      for (int x = 0; x < opaque.picture.width; ++x) row[x] |= 0xff000000u;
    }
    if (!WebPPictureRescale(&opaque.picture, width, height)) return EncodeError::outOfMemory();
  }
  if (!WebPPictureRescale(&picture, width, height)) return EncodeError::outOfMemory();
  if (exact) {
    for (int y = 0; y < picture.height; ++y) {
      uint32_t* row = picture.argb + static_cast<ptrdiff_t>(y) * picture.argb_stride;
      const uint32_t* colours = opaque.picture.argb + static_cast<ptrdiff_t>(y) * opaque.picture.argb_stride;
      // Joins the scaled alpha with the separately scaled colours: 0x80101010 and 0xff203040 give
      // 0x80203040.
      for (int x = 0; x < picture.width; ++x) row[x] = (row[x] & 0xff000000u) | (colours[x] & 0x00ffffffu);
    }
  }
  return {};
}

// Each call imports the caller's pixels afresh, because cropping and resizing change the picture
// in place and the next quality must start from the full one.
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
  // Cropping and resizing need ARGB even for a lossy encode: cropAndResize works on the argb rows
  // directly, and a crop of a YUV picture would snap to even offsets, starting at 4 when asked for
  // 5.
  const bool reshaped = settings.crops() || settings.resizes();
  EncodeResult result;
  if (!holder.import(rgba, width, height, stride, wantsArgb(config) || reshaped)) {
    result = EncodeResult::failure(EncodeError::fromWebP(picture.error_code));
  } else if (EncodeError refused = cropAndResize(picture, settings, config.exact != 0); refused.happened()) {
    result = EncodeResult::failure(std::move(refused));
  } else if (WebPEncode(&config, &picture)) {
    // The bytes are copied out because the writer's buffer is released below.
    result.bytes.assign(writer.mem, writer.mem + writer.size);
  } else {
    result = EncodeResult::failure(EncodeError::fromWebP(picture.error_code));
  }
  // Reached after success and failure alike; freeing the picture does not free the writer's
  // buffer.
  WebPMemoryWriterClear(&writer);
  return result;
}

}  // namespace

EncodeResult encodeStill(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                         const EncodeSettings& settings, const ImageLimits& limits) {
  // A few pixels resized to a huge picture would cost seconds and gigabytes
  // before libwebp gives up, or a file that no decoder takes.
  if (settings.resizes() && !limits.withinPixelBudget(settings.resizeWidth, settings.resizeHeight)) {
    return EncodeResult::failure(EncodeError::settingsRefused(
        "the picture resized to " + std::to_string(settings.resizeWidth) + " x " +
        std::to_string(settings.resizeHeight) + " is more than the pixel budget of " +
        std::to_string(limits.pixelBudget) + " pixels"));
  }
  // The picture gets what the metadata leaves of the target.
  return withMetadata(encodeWithinTarget(settings, settings.metadata.bytesAdded(),
                                         [&](float quality) {
                                           // Runs once per quality tried, so the caller's pixels
                                           // must stay valid until the search returns.
                                           return encodeAt(rgba, width, height, stride, settings, quality);
                                         }),
                      settings.metadata);
}
