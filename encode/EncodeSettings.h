// How pictures are encoded: libwebp's settings that a caller may choose,
// the size target, and the metadata the file carries.
#pragma once

#include <webp/encode.h>

#include <cstddef>
#include <cstdint>

#include "encode/MetadataChunks.h"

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
  // libwebp's preset, applied first as cwebp -preset does; the settings
  // above and below override what it sets.
  WebPPreset preset = WEBP_PRESET_DEFAULT;
  // Lossy: the alpha plane's quality, 0 to 100.
  int alphaQuality = 100;
  // Lossless: near-lossless preprocessing, 0 (most) to 100 (off).
  int nearLossless = 100;
  // Lossy: RGB to YUV by libwebp's sharper, slower conversion.
  bool sharpYuv = false;
  // Lossy: the filter strength chosen by the encoder.
  bool autofilter = false;
  // More than one thread where libwebp's encoder can use them.
  bool multithreaded = false;
  // ICC, EXIF and XMP chunks the file carries.
  MetadataChunks metadata;
  // Stills: the rectangle kept (none while its width is 0), then the size
  // libwebp's rescaler brings it to (none while both are 0; a 0 keeps the
  // aspect ratio), as cwebp -crop and -resize do.
  uint32_t cropX = 0;
  uint32_t cropY = 0;
  uint32_t cropWidth = 0;
  uint32_t cropHeight = 0;
  uint32_t resizeWidth = 0;
  uint32_t resizeHeight = 0;

  bool crops() const { return cropWidth > 0; }
  bool resizes() const { return resizeWidth > 0 || resizeHeight > 0; }
};

// libwebp's configuration for `settings` at `quality`; false when libwebp
// rejects it.
bool configFor(const EncodeSettings& settings, float quality, WebPConfig& config);

// Whether libwebp wants the picture as ARGB under `config`: lossless, and
// the lossy conversions that start from RGB (sharp YUV, the preprocessing
// a preset turns on) as cwebp hands them over.
bool wantsArgb(const WebPConfig& config);
