// What a frame shown at a smaller size should be, and how close a decoder
// comes: the full-size canvas scaled down by exact area averaging in
// premultiplied space, and the PSNR against it; and target pixels that
// changed where no frame reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/AnimationFrames.h"

// The full-size RGBA frame (straight alpha, tight rows), premultiplied and
// averaged over each target pixel's area: width * height * 4 values, 0 to 255.
std::vector<double> idealDownscale(const std::vector<uint8_t>& rgba, uint32_t sourceWidth,
                                   uint32_t sourceHeight, uint32_t width, uint32_t height);

// PSNR in dB of premultiplied RGBA bytes against the ideal; 99 when equal.
double psnrAgainst(const std::vector<uint8_t>& premultiplied, const std::vector<double>& ideal);

// The first target pixel (row * width + column) of width x height
// premultiplied RGBA that is not opaque although every source pixel that
// reaches it in the full-size RGBA frame is; -1 when there is none.
long firstTranslucentWhereOpaque(const std::vector<uint8_t>& rgba, uint32_t sourceWidth,
                                 uint32_t sourceHeight, const std::vector<uint8_t>& premultiplied,
                                 uint32_t width, uint32_t height);

// Between two deliveries of width x height premultiplied RGBA (of a
// sourceWidth x sourceHeight canvas), the first target pixel that changed
// although neither the frame drawn nor the frame before it, when disposed,
// reaches it; -1 when there is none.
long firstChangeNoFrameReached(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                               const Frame& drawn, const Frame& previous, uint32_t sourceWidth,
                               uint32_t sourceHeight, uint32_t width, uint32_t height);
