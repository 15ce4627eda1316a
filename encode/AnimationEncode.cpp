/*
 * Builds an animated WebP in memory from RGBA frames, in one of two ways chosen at creation by
 * whether a size target is set. Without a target, add feeds one long-lived libwebp encoder and
 * finish assembles its file. With a target, add only stores tight copies, and finish has
 * encodeKept run through them with a new encoder for each quality tried. Both ways share addFrame
 * and assemble, and both end in withMetadata, which receives the metadata and the final loop
 * count.
 */
#include "encode/AnimationEncode.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "encode/RgbaPicture.h"
#include "encode/SizeTarget.h"

namespace {

WebPAnimEncoder* newEncoder(uint32_t width, uint32_t height, const EncodeSettings& settings,
                            uint32_t background) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) return nullptr;
  options.anim_params.loop_count = settings.loopCount;
  options.anim_params.bgcolor = background;
  options.minimize_size = settings.minimizeSize ? 1 : 0;
  options.allow_mixed = settings.allowMixed ? 1 : 0;
  // With a maximum of 0 or less, both distances stay at libwebp's defaults and the minimum in the
  // settings is ignored.
  if (settings.maxKeyFrameDistance > 0) {
    options.kmin = settings.minKeyFrameDistance;
    options.kmax = settings.maxKeyFrameDistance;
  }
  return WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
}

// One frame into libwebp's encoder, as img2webp hands it over: ARGB.
// Answers no error, or why libwebp did not take it.
EncodeError addFrame(WebPAnimEncoder* encoder, const uint8_t* rgba, size_t stride, uint32_t width,
                     uint32_t height, uint32_t timestamp, const WebPConfig& config) {
  RgbaPicture holder;
  // A failed import skips the add. The picture's own error code is preferred below because it is
  // specific; the encoder's message serves when the picture reports none.
  const bool added = holder.import(rgba, width, height, stride, true) &&
                     WebPAnimEncoderAdd(encoder, &holder.picture, static_cast<int>(timestamp), &config);
  if (added) return {};
  const WebPEncodingError error = holder.picture.error_code;
  return error != VP8_ENC_OK ? EncodeError::fromWebP(error)
                             : EncodeError::failed(WebPAnimEncoderGetError(encoder));
}

// Why libwebp gave no animation encoder: a canvas it refuses (none, or 2^32
// pixels or more), else no memory.
EncodeError noEncoder(uint32_t width, uint32_t height) {
  // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass for a small
  // canvas.
  if (width == 0 || height == 0 || uint64_t{width} * height >= (uint64_t{1} << 32)) {
    return EncodeError::settingsRefused("a canvas libwebp cannot encode");
  }
  return EncodeError::outOfMemory();
}

EncodeResult assemble(WebPAnimEncoder* encoder, uint32_t endTimestamp, uint32_t width, uint32_t height) {
  WebPData assembled;
  WebPDataInit(&assembled);
  // A null frame marks the end of the input. Its timestamp gives the last frame its duration:
  // frames of 100 and 50 ms start at 0 and 100, and the end is 150.
  if (!WebPAnimEncoderAdd(encoder, nullptr, static_cast<int>(endTimestamp), nullptr)) {
    return EncodeResult::failure(EncodeError::failed(WebPAnimEncoderGetError(encoder)));
  }
  if (!WebPAnimEncoderAssemble(encoder, &assembled)) {
    // libwebp fails after assembling the file when it cannot make a result of
    // one frame a still, and leaves the file to its caller.
    WebPDataClear(&assembled);
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
      return EncodeResult::failure(EncodeError::failed(
          "a single-frame result over " + std::to_string(WEBP_MAX_DIMENSION) +
          " pixels on a side cannot be a still, and libwebp makes every single-frame result one"));
    }
    return EncodeResult::failure(EncodeError::failed(WebPAnimEncoderGetError(encoder)));
  }
  // The bytes are copied into the result because libwebp allocated the original, which
  // WebPDataClear then releases.
  EncodeResult result{std::vector<uint8_t>(assembled.bytes, assembled.bytes + assembled.size), {}};
  WebPDataClear(&assembled);
  return result;
}

}  // namespace

std::unique_ptr<AnimationEncode> AnimationEncode::create(uint32_t width, uint32_t height,
                                                         const EncodeSettings& settings, EncodeError& why,
                                                         uint32_t background) {
  WebPConfig config;
  // Checked with or without a size target, so settings that give no valid configuration at the
  // caller's quality fail here and not after the frames have been collected.
  if (!configFor(settings, settings.quality, config)) {
    why = EncodeError::fromWebP(VP8_ENC_ERROR_INVALID_CONFIGURATION);
    return nullptr;
  }
  AnimEncoderHolder encoder;
  // This choice lasts for the object's life: encoder_ is non-null exactly when maxBytes is 0, and
  // add, finish and bytesPerFrame branch on it.
  if (settings.maxBytes == 0) {
    encoder.reset(newEncoder(width, height, settings, background));
    if (encoder == nullptr) {
      why = noEncoder(width, height);
      return nullptr;
    }
  }
  std::unique_ptr<AnimationEncode> created(
      new (std::nothrow) AnimationEncode(width, height, settings, background, config, std::move(encoder)));
  if (created == nullptr) why = EncodeError::outOfMemory();
  return created;
}

std::atomic<size_t> AnimationEncode::live_{0};

size_t AnimationEncode::liveCount() { return live_.load(); }

// Members are initialised in the order the class declares them, so settings_ must stay declared
// before metadata_, which moves out of it. Afterwards metadata_ is the copy to read, not
// settings_.metadata.
AnimationEncode::AnimationEncode(uint32_t width, uint32_t height, const EncodeSettings& settings,
                                 uint32_t background, const WebPConfig& config, AnimEncoderHolder encoder)
    : width_(width),
      height_(height),
      settings_(settings),
      background_(background),
      config_(config),
      encoder_(std::move(encoder)),
      // The settings' metadata lives on here, where setMetadata replaces it.
      metadata_(std::move(settings_.metadata)) {
  ++live_;
}

// Pairs with the increment in the constructor; copying is deleted, so no object escapes the count.
AnimationEncode::~AnimationEncode() { --live_; }

// A 100 x 50 canvas counts as 60000 bytes without a target, and as 0 with one, since nothing is
// stored before the first frame.
size_t AnimationEncode::bytesHeldAtStart(uint32_t width, uint32_t height, const EncodeSettings& settings) {
  constexpr size_t kCanvases = 3;
  return settings.maxBytes == 0 ? kCanvases * size_t{width} * height * 4 : 0;
}

// For 100 x 50 this is 5000 bytes a frame with a running encoder, or 20000 when frames are kept
// whole.
size_t AnimationEncode::bytesPerFrame() const {
  const size_t pixels = size_t{width_} * height_;
  return encoder_ != nullptr ? pixels : pixels * 4;
}

size_t AnimationEncode::bytesHeld() const {
  return bytesHeldAtStart(width_, height_, settings_) + frameCount_ * bytesPerFrame();
}

EncodeError AnimationEncode::add(const uint8_t* rgba, size_t stride, uint32_t durationMs) {
  if (encoder_ != nullptr) {
    EncodeError refused = addFrame(encoder_.get(), rgba, stride, width_, height_, timestamp_, config_);
    // Returning before the clock and the count move means a refused frame takes up no time, and
    // the next one starts where it would have.
    if (refused.happened()) return refused;
  } else {
    // Kept tight, whatever the caller's stride.
    KeptFrame frame{std::vector<uint8_t>(), durationMs};
    const size_t rowBytes = size_t{width_} * 4;
    frame.rgba.resize(rowBytes * height_);
    // Row by row, because the caller's stride may include padding; a stride of 416 for 100 pixels
    // leaves 16 bytes behind on each row.
    for (uint32_t y = 0; y < height_; ++y)
      std::memcpy(&frame.rgba[y * rowBytes], rgba + y * stride, rowBytes);
    kept_.push_back(std::move(frame));
  }
  timestamp_ += durationMs;
  ++frameCount_;
  return {};
}

// Leaves kept_ untouched, so it can run again at another quality. Each run needs its own encoder,
// as one that has been assembled cannot start over, and it counts time from 0 again using the
// stored durations.
EncodeResult AnimationEncode::encodeKept(float quality) const {
  WebPConfig config;
  if (!configFor(settings_, quality, config)) {
    return EncodeResult::failure(EncodeError::fromWebP(VP8_ENC_ERROR_INVALID_CONFIGURATION));
  }
  const AnimEncoderHolder encoder(newEncoder(width_, height_, settings_, background_));
  if (encoder == nullptr) return EncodeResult::failure(noEncoder(width_, height_));
  uint32_t timestamp = 0;
  for (const KeptFrame& frame : kept_) {
    EncodeError refused =
        addFrame(encoder.get(), frame.rgba.data(), size_t{width_} * 4, width_, height_, timestamp, config);
    if (refused.happened()) return EncodeResult::failure(std::move(refused));
    timestamp += frame.durationMs;
  }
  return assemble(encoder.get(), timestamp, width_, height_);
}

// The size-target path passes encodeKept as a callback, which reads this object's frames and
// settings, so the object must outlive the search. The bytes the metadata will add are handed over
// before encoding, while the chunks themselves go in last.
EncodeResult AnimationEncode::finish() {
  if (frameCount_ == 0) return EncodeResult::failure(EncodeError::failed("no frames"));
  if (encoder_ != nullptr) {
    EncodeResult assembled = assemble(encoder_.get(), timestamp_, width_, height_);
    // assemble is not told the quality, so it is recorded here.
    assembled.quality = settings_.quality;
    return withMetadata(std::move(assembled), metadata_, finalLoopCount_);
  }
  // The pictures get what the metadata leaves of the target.
  return withMetadata(encodeWithinTarget(settings_, metadata_.bytesAdded(),
                                         [this](float quality) { return encodeKept(quality); }),
                      metadata_, finalLoopCount_);
}
