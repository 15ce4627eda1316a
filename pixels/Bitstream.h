// One WebP bitstream (an optional alpha chunk and an image chunk, or a
// whole still file) decoded into memory that the caller owns: RGBA rows in
// any of the roads' layouts, or, for a lossy picture, its luma, chroma and
// alpha planes as they are before colour conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/PixelRows.h"
#include "pixels/TargetSize.h"
#include "pixels/YuvaPlanes.h"

// Whether the bitstream at `bytes` is lossless (VP8L), as its header says;
// otherwise it is lossy (or unreadable), and a lossy one decodes into planes
// without a conversion.
bool isLosslessBitstream(const uint8_t* bytes, size_t size);

// Decodes the bitstream at `bytes` into rows of RGBA pixels at `rows`, each
// `stride` bytes after the one before, within `extent` bytes from `rows`,
// with libwebp's default decoding options (those of its animation decoder
// too), laid out as `layout` says. With a target, the target's region
// is cut out and scaled to its size by libwebp while it decodes (the rows
// then hold the target's size). False when libwebp cannot decode it, in which
// case some rows may have been written.
bool decodeRgbaInto(const uint8_t* bytes, size_t size, uint8_t* rows, size_t stride, size_t extent,
                    PixelLayout layout, const TargetSize* target = nullptr);

// Decodes the lossy bitstream at `bytes` into `planes`, of its own size,
// with libwebp's default options. False when libwebp cannot decode it.
bool decodeYuvaInto(const uint8_t* bytes, size_t size, const YuvaPlanes& planes);
