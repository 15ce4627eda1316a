// What a frame shown at a smaller size should be, and how close a decoder
// comes: the full-size canvas scaled down by exact area averaging in
// premultiplied space, and the PSNR against it; and which target pixels a
// frame's rectangle reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The full-size RGBA frame (straight alpha, tight rows), premultiplied and
// averaged over each target pixel's area: width * height * 4 values, 0 to 255.
std::vector<double> idealDownscale(const std::vector<uint8_t>& rgba, uint32_t sourceWidth,
                                   uint32_t sourceHeight, uint32_t width, uint32_t height);

// PSNR in dB of premultiplied RGBA bytes against the ideal; 99 when equal.
double psnrAgainst(const std::vector<uint8_t>& premultiplied, const std::vector<double>& ideal);

// Whether target pixel (column, row) of a width x height picture of a
// sourceWidth x sourceHeight canvas takes anything from the source rectangle
// at (x, y) of w x h pixels.
bool reaches(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t sourceWidth, uint32_t sourceHeight,
             uint32_t width, uint32_t height, uint32_t column, uint32_t row);
