// Encoding one picture into a WebP file in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/EncodeResult.h"
#include "encode/EncodeSettings.h"
#include "pixels/ImageLimits.h"

// Encodes `height` rows of `width` RGBA pixels, straight alpha, each `stride`
// bytes after the one before, with `settings`; with a size target, at the
// largest quality that meets it (see SizeTarget), the metadata's chunks
// counted. As libwebp's own tools do, lossy pictures go to YUV straight
// from RGBA and lossless ones (and sharp YUV's) as ARGB. A resize to more
// pixels than `limits`' pixel budget is refused before any work.
EncodeResult encodeStill(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
                         const EncodeSettings& settings, const ImageLimits& limits = {});
