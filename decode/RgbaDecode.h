// Decoding one WebP bitstream into rows that the caller owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PixelRows.h"
#include "TargetSize.h"

// Decodes the bitstream at `bytes` into rows of RGBA pixels at `rows`, each
// `stride` bytes after the one before, within `extent` bytes from `rows`,
// with libwebp's default decoding options (those of its animation decoder
// too), laid out as `layout` says. With a target, the target's region
// is cut out and scaled to its size by libwebp while it decodes (the rows
// then hold the target's size). False when libwebp cannot decode it, in which
// case some rows may have been written.
bool decodeRgbaInto(const uint8_t* bytes, size_t size, uint8_t* rows, size_t stride, size_t extent,
                    PixelLayout layout, const TargetSize* target = nullptr);
