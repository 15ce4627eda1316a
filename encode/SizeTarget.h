// Meeting a size target: the largest quality whose file fits, by bisection
// over whole qualities, so a handful of encodes.
#pragma once

#include <functional>

#include "encode/EncodeResult.h"
#include "encode/EncodeSettings.h"

// `encode` at the settings' quality when there is no size target. With one,
// a lossy encode at that quality first and, when it does not fit, at the
// largest whole quality below it that does (at most 9 encodes in all); a
// lossless encode once, since its quality is effort, not fidelity. Fails
// when even quality 0 (or the lossless file) does not fit, or an encode
// fails.
EncodeResult encodeWithinTarget(const EncodeSettings& settings,
                                const std::function<EncodeResult(float)>& encode);
