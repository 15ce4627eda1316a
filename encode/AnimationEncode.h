// An animation encoded frame by frame by libwebp's animation encoder, into a
// WebP file in memory.
//
// Frames are RGBA rows of the canvas size, straight alpha. Without a size
// target each frame goes to libwebp's encoder as it comes, which keeps what
// it needs (a few canvases and the frames encoded so far). With one, the
// frames are kept as they are (4 bytes a pixel, every frame) until finish,
// which encodes them at the qualities the target needs.
//
// Threads: one thread at a time.
#pragma once

#include <webp/mux.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "encode/EncodeResult.h"
#include "encode/EncodeSettings.h"
#include "encode/MetadataChunks.h"

class AnimationEncode {
 public:
  // Null, with `why`, when libwebp refuses the canvas or the settings, or
  // there is no memory. `background` is the file's background colour, ARGB.
  static std::unique_ptr<AnimationEncode> create(uint32_t width, uint32_t height,
                                                 const EncodeSettings& settings, EncodeError& why,
                                                 uint32_t background = 0xFFFFFFFF);
  AnimationEncode(const AnimationEncode&) = delete;
  AnimationEncode& operator=(const AnimationEncode&) = delete;
  ~AnimationEncode();

  // Adds a frame shown for `durationMs` (under 2^24). Answers no error, or
  // why the frame could not be taken.
  EncodeError add(const uint8_t* rgba, size_t stride, uint32_t durationMs);
  // The whole file, with the metadata chunks when some were given (a size
  // target then leaves room for them); nothing can be added afterwards.
  EncodeResult finish();
  // ICC, EXIF and XMP chunks for the file, replacing any given before.
  // Replaces the settings' metadata.
  void setMetadata(MetadataChunks chunks) { metadata_ = std::move(chunks); }
  // A loop count that the muxer sets in the finished file, in place of the
  // settings' one, for a caller that learns it only once every frame is in.
  void setFinalLoopCount(int loopCount) { finalLoopCount_ = loopCount; }

  // How many exist now, in the whole process.
  static size_t liveCount();

  // What it may hold now, as far as that can be bounded: libwebp's encoder
  // keeps three canvases and the frames encoded so far, counted at one byte
  // a pixel (a lossless photo's frame takes about that; frames that change
  // little take far less); with a size target the frames are kept whole.
  size_t bytesHeld() const;
  // What bytesHeld grows by with each frame.
  size_t bytesPerFrame() const;
  // What one of a width x height canvas holds before its first frame.
  static size_t bytesHeldAtStart(uint32_t width, uint32_t height, const EncodeSettings& settings);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  size_t frameCount() const { return frameCount_; }

 private:
  struct KeptFrame {
    std::vector<uint8_t> rgba;
    uint32_t durationMs;
  };

  struct AnimEncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
  };
  using AnimEncoderHolder = std::unique_ptr<WebPAnimEncoder, AnimEncoderDeleter>;

  AnimationEncode(uint32_t width, uint32_t height, const EncodeSettings& settings, uint32_t background,
                  const WebPConfig& config, AnimEncoderHolder encoder);
  // Encodes every kept frame at `quality`.
  EncodeResult encodeKept(float quality) const;

  uint32_t width_;
  uint32_t height_;
  EncodeSettings settings_;
  uint32_t background_;
  // libwebp's settings at the caller's quality, for the frames as they come.
  WebPConfig config_;
  // libwebp's encoder of the frames as they come; null with a size target.
  AnimEncoderHolder encoder_;
  MetadataChunks metadata_;
  std::optional<int> finalLoopCount_;
  // Frames kept for a size target.
  std::vector<KeptFrame> kept_;
  // When the next frame starts, in milliseconds; libwebp takes it modulo 2^32.
  uint32_t timestamp_ = 0;
  size_t frameCount_ = 0;

  static std::atomic<size_t> live_;
};
