// Meeting a size target: the largest quality whose file fits, by bisection
// over whole qualities, so a handful of encodes.
#pragma once

#include <functional>

#include "encode/EncodeResult.h"
#include "encode/EncodeSettings.h"

// `encode` at the settings' quality when there is no size target. With one
// (settings.maxBytes, the whole file's, of which `addedBytes` go to metadata
// added after `encode`), a lossy encode at that quality first and, when it
// does not fit, at the largest whole quality below it that does (at most 9
// encodes in all); a lossless encode once, since its quality is effort, not
// fidelity. Fails when the metadata alone takes the limit (before any
// encode), when even quality 0 (or the lossless file) does not fit, or when
// an encode fails; the sizes said are the whole file's.
EncodeResult encodeWithinTarget(const EncodeSettings& settings, uint64_t addedBytes,
                                const std::function<EncodeResult(float)>& encode);
