#include "gif/GifConversion.h"

#include <webp/demux.h>

#include <memory>
#include <optional>
#include <string>

#include "encode/AnimationEncode.h"
#include "gif/GifCanvas.h"
#include "gif/GifReader.h"

namespace {

// The key frame distances gif2webp takes when none are given.
EncodeSettings withGifKeyFrameDefaults(EncodeSettings settings) {
  if (settings.maxKeyFrameDistance == 0) {
    settings.minKeyFrameDistance = settings.lossless ? 9 : 3;
    settings.maxKeyFrameDistance = settings.lossless ? 17 : 5;
  }
  // The GIF's own loop count is set once every frame is in, and its own
  // metadata, when kept, is the file's.
  settings.loopCount = 0;
  settings.metadata = {};
  return settings;
}

// What gif2webp makes of the loop count: none for a single frame; one pass
// where the GIF names none; else the GIF's repeats plus the first pass, but
// for 0 (for ever) and 65535.
std::optional<int> webpLoopCount(std::optional<int> gifLoopCount, size_t frames) {
  if (frames == 1) return std::nullopt;
  if (!gifLoopCount) return 1;
  if (*gifLoopCount > 0 && *gifLoopCount < 65535) return *gifLoopCount + 1;
  if (*gifLoopCount == 0) return std::nullopt;
  return gifLoopCount;
}

EncodeError overWorkBudget(const GifOutline& outline, size_t size, const ImageLimits& limits) {
  return EncodeError::failed(
      "the GIF's " + std::to_string(outline.frames) + " frames of " + std::to_string(outline.width) + " x " +
      std::to_string(outline.height) + " are more work than its " + std::to_string(size) +
      " bytes allow: the work budget gives them " + std::to_string(limits.conversionWorkFor(size)) +
      " pixels to compose and encode");
}

// A file that decoders would refuse is no conversion: a GIF padded with
// comments, or whose pictures compress far better as WebP, can make a WebP
// too small for the work its frames ask.
EncodeResult refusedByDecoders(EncodeResult made, const ImageLimits& limits) {
  if (!made.ok()) return made;
  const WebPData data{made.bytes.data(), made.bytes.size()};
  WebPDemuxer* demuxer = WebPDemux(&data);
  if (demuxer == nullptr) return made;
  const uint32_t width = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
  const uint32_t height = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
  const uint32_t frames = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
  WebPDemuxDelete(demuxer);
  if (limits.withinWorkBudget(uint64_t{width} * height, frames, made.bytes.size())) return made;
  return EncodeResult::failure(EncodeError::failed(
      "the WebP made of the GIF, " + std::to_string(made.bytes.size()) + " bytes for " +
      std::to_string(frames) + " frames of " + std::to_string(width) + " x " + std::to_string(height) +
      ", is more work than its bytes allow under the work budget: decoders would refuse it"));
}

// The frames of `reader`, composed and encoded.
EncodeResult convert(GifReader& reader, const EncodeSettings& settings, const ImageLimits& limits) {
  std::unique_ptr<GifCanvas> canvas;
  std::unique_ptr<AnimationEncode> encoder;
  while (true) {
    bool found = false;
    EncodeError failed = reader.nextFrame(found);
    if (failed.happened()) return EncodeResult::failure(std::move(failed));
    if (!found) break;
    if (canvas == nullptr) {
      const int width = reader.screenWidth();
      const int height = reader.screenHeight();
      // An animation's canvas may be wider than a picture (16383): libwebp's
      // encoder takes what it can, as gif2webp leaves it to.
      if (!limits.withinPixelBudget(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
        return EncodeResult::failure(EncodeError::failed(
            "the GIF's screen of " + std::to_string(width) + " x " + std::to_string(height) +
            " is more than the pixel budget of " + std::to_string(limits.pixelBudget) + " pixels"));
      }
      canvas = std::make_unique<GifCanvas>(width, height);
      encoder = AnimationEncode::create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                        withGifKeyFrameDefaults(settings), failed, reader.backgroundArgb());
      if (encoder == nullptr) return EncodeResult::failure(std::move(failed));
    }
    failed = reader.readPixels(*canvas);
    if (failed.happened()) return EncodeResult::failure(std::move(failed));
    const GifRect rect = canvas->onScreen(reader.frameRect());
    canvas->draw(rect);
    // Frames of 10 ms or less last 100 ms, as browsers show them.
    const int durationMs = reader.control().durationMs <= 10 ? 100 : reader.control().durationMs;
    failed = encoder->add(canvas->rows(), size_t{static_cast<uint32_t>(canvas->width())} * 4,
                          static_cast<uint32_t>(durationMs));
    if (failed.happened()) return EncodeResult::failure(std::move(failed));
    canvas->dispose(reader.control().dispose, rect);
  }
  if (encoder == nullptr) return EncodeResult::failure(EncodeError::failed("malformed GIF: no frames"));
  const std::optional<int> loopCount = webpLoopCount(reader.loopCount(), encoder->frameCount());
  if (loopCount) encoder->setFinalLoopCount(*loopCount);
  encoder->setMetadata(reader.takeMetadata());
  return encoder->finish();
}

}  // namespace

bool gifConversionBuilt() { return true; }

EncodeResult convertGif(const uint8_t* gif, size_t size, const EncodeSettings& settings, GifMetadata keep,
                        const ImageLimits& limits) {
  const GifOutline outline = GifOutline::of(gif, size);
  if (limits.withinPixelBudget(outline.width, outline.height) &&
      !limits.withinConversionBudget(outline.width * outline.height, outline.frames, size)) {
    return EncodeResult::failure(overWorkBudget(outline, size, limits));
  }
  EncodeError why;
  const std::unique_ptr<GifReader> reader = GifReader::open(gif, size, keep, why);
  if (reader == nullptr) return EncodeResult::failure(std::move(why));
  return refusedByDecoders(convert(*reader, settings, limits), limits);
}
