// How pictures are encoded: libwebp's settings that a caller may choose,
// and the size target.
#pragma once

#include <webp/encode.h>

#include <cstddef>
#include <cstdint>

struct EncodeSettings {
  bool lossless = false;
  // Lossy: quality, 0 (smallest) to 100 (best). Lossless: effort, 0
  // (fastest) to 100 (smallest).
  float quality = 75;
  // 0 (fastest) to 6 (smallest for the quality).
  int method = 4;
  // Keep the colour under fully transparent pixels.
  bool exact = false;
  // Animations: passes, 0 for ever.
  int loopCount = 0;
  // Animations: the distance between key frames, in frames; maxKeyFrameDistance
  // 0 leaves key frames to the encoder, as libwebp does by default.
  int minKeyFrameDistance = 0;
  int maxKeyFrameDistance = 0;
  // Animations: try every way of storing each frame for the smallest file.
  bool minimizeSize = false;
  // Animations: choose lossy or lossless frame by frame.
  bool allowMixed = false;
  // When not 0, the largest quality whose file takes at most this many bytes.
  uint64_t maxBytes = 0;
};

// libwebp's configuration for `settings` at `quality`; false when libwebp
// rejects it.
bool configFor(const EncodeSettings& settings, float quality, WebPConfig& config);
