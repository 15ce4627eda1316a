// A GIF converted to an animated WebP the way libwebp's gif2webp converts
// it, so that the two give the same bytes: the same screens composed frame
// by frame (see GifCanvas), handed to libwebp's animation encoder at the same
// timestamps with the same options and background colour, and the loop count
// and metadata set by the muxer as gif2webp sets them. A frame that reaches
// past the screen is cut to it, as browsers show it, where gif2webp refuses
// the GIF.
//
// Threads: any number of conversions at once; each holds three canvases of
// the GIF's screen size and libwebp's encoder while it runs. Memory: no
// memory for the canvases throws std::bad_alloc; libwebp's own failures are
// kinds of the result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/EncodeResult.h"
#include "encode/EncodeSettings.h"
#include "gif/GifReader.h"
#include "pixels/ImageLimits.h"

// Whether this build can read GIFs.
bool gifConversionBuilt();

// The WebP file for the GIF in `gif`. The settings' loop count is not used:
// the GIF's own is. Key frame distances of 0 take gif2webp's defaults. A GIF
// over `limits` (the pixel budget, and the work budget at conversion's
// share) is refused before anything is allocated for it, its frames
// counted from its records without decoding them: a few bytes can announce
// a screen of 65535 x 65535, or hundreds of frames of one that each cost a
// whole screen to compose and encode. A WebP that the decoders' work budget
// would refuse is refused too, so that what converts also decodes.
//
// Where gif2webp fails, this converts: a GIF whose frames after the first
// change nothing becomes a still (libwebp's encoder merges such frames, and
// a still has no loop count to set).
EncodeResult convertGif(const uint8_t* gif, size_t size, const EncodeSettings& settings, GifMetadata keep,
                        const ImageLimits& limits);
